# SPDX-License-Identifier: MIT
# tag_fields.awk: prints every line that holds one of the values of FILE as a whole field as
# "TAG<tab>LINE", the line without its trailing CR; TAG is the first such value in FILE's order,
# "." written as "_" (the name its output gets). A field is a token between tab, comma,
# semicolon and vertical bar; it equals a value letter case aside, with or without a double
# quote before it and one after it. Empty lines are passed over. Run it with LC_ALL=C.
#
#   -v values=FILE   the values, one a line, in list order
BEGIN {
    while ((getline value < values) > 0) {
        if (value == "")
            continue
        ++n
        folded = tolower(value)
        if (!(folded in first))
            first[folded] = n
        name[n] = value
    }
}
{
    sub(/\r$/, "")
    if ($0 == "")
        next
    count = split($0, fields, /[\t,;|]/)
    best = 0
    for (i = 1; i <= count; ++i) {
        field = fields[i]
        if (substr(field, 1, 1) == "\"") {
            field = substr(field, 2)
            if (substr(field, length(field)) == "\"")
                field = substr(field, 1, length(field) - 1)
        }
        field = tolower(field)
        if ((field in first) && (!best || first[field] < best))
            best = first[field]
    }
    if (!best)
        next
    tag = name[best]
    gsub(/\./, "_", tag)
    print tag "\t" $0
}
