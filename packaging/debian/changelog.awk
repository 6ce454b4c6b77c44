# SPDX-License-Identifier: MIT
# Turns CHANGELOG.md into the Debian changelog of the packages: each heading
# "## VERSION (YYYY-MM-DD)" becomes an entry of the source package varnok, its "- " items
# (continued on lines indented by blanks) become "*" items wrapped at 78 columns, and the date
# goes into the entry's closing line. Anything before the first heading is left out.
#   awk -v maintainer="NAME <ADDRESS>" -f changelog.awk CHANGELOG.md
function flush_item(    words, n, i, line, lead) {
    if (item == "")
        return
    n = split(item, words, /[ \t]+/)
    line = "  *"
    for (i = 1; i <= n; i++) {
        if (words[i] == "")
            continue
        if (line != "  *" && line != "   " && length(line) + 1 + length(words[i]) > 78) {
            print line
            line = "   "
        }
        line = line " " words[i]
    }
    print line
    item = ""
}
function close_entry() {
    flush_item()
    if (version != "")
        printf "\n -- %s  %s\n", maintainer, stamp
}
/^## / {
    close_entry()
    if (!match($0, /^## [0-9][0-9A-Za-z.+~:-]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)) {
        print "changelog.awk: line " NR ": expected \"## VERSION (YYYY-MM-DD)\"" > "/dev/stderr"
        failed = 1
        exit 1
    }
    version = $2
    date = substr($3, 2, 10)
    command = "date -u -R -d " date
    command | getline stamp
    close(command)
    if (entries++)
        print ""
    printf "varnok (%s) unstable; urgency=medium\n\n", version
    next
}
version == "" { next }
/^- / { flush_item(); item = substr($0, 3); next }
/^[ \t]+[^ \t]/ && item != "" { item = item " " $0; next }
/^[ \t]*$/ { flush_item(); next }
{
    print "changelog.awk: line " NR ": not an item: " $0 > "/dev/stderr"
    failed = 1
    exit 1
}
END {
    if (failed)
        exit 1
    close_entry()
}
