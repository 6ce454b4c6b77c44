# SPDX-License-Identifier: MIT
# tag_lines.awk: prints every line that holds an e-mail address as "TAG<tab>LINE", the line
# without its trailing CR. The address is the token (between tab, comma, semicolon and
# vertical bar) that holds the line's first "@"; a pair of double quotes around the whole token
# is not part of its domain. Lines without "@" and addresses with an empty domain are left out,
# as a split or a combination by domain leaves them out. Run it with LC_ALL=C.
#
#   -v key=domain    TAG: the domain in small letters, ".", "/" and "\" written as "_" (the
#                    name a split output gets)
#   -v key=address   TAG: the whole token in small letters, quotes kept (the sort key)
#   -v only=FILE     keep only the lines whose domain, letter case aside, is listed in FILE
BEGIN {
    if (key != "domain" && key != "address") {
        print "tag_lines.awk: -v key=domain or -v key=address" > "/dev/stderr"
        exit 2
    }
    if (only != "") {
        while ((getline listed < only) > 0)
            keep[tolower(listed)] = 1
        filter = 1
    }
}
{
    sub(/\r$/, "")
    at = index($0, "@")
    if (!at)
        next
    rest = substr($0, at + 1)
    stop = match(rest, /[\t,;|]/)
    domain = stop ? substr(rest, 1, stop - 1) : rest
    count = split(substr($0, 1, at - 1), parts, /[\t,;|]/)
    local = count ? parts[count] : ""
    token = local "@" domain
    if (substr(local, 1, 1) == "\"" && domain != "" && substr(domain, length(domain)) == "\"")
        domain = substr(domain, 1, length(domain) - 1)
    if (domain == "")
        next
    domain = tolower(domain)
    if (filter && !(domain in keep))
        next
    if (key == "domain") {
        tag = domain
        gsub(/[.\/\\]/, "_", tag)
    } else {
        tag = tolower(token)
    }
    print tag "\t" $0
}
