# SPDX-License-Identifier: MIT
# split_tagged.awk: writes the LINE of every "TAG<tab>LINE" input line, ended with CR LF, to
# the file DIR/PREFIX_TAG.txt, in input order. Lines must come grouped by TAG (sorted): each
# file is closed when the next TAG begins, so one file is open at a time.
#
#   -v dir=DIR -v prefix=PREFIX
#   -v keep_open=1   never close a file: takes lines in any order, but needs one open file
#                    per TAG and so fails at the open-file limit
BEGIN { ORS = "\r\n" }
{
    tab = index($0, "\t")
    tag = substr($0, 1, tab - 1)
    if (tag != current) {
        if (!keep_open && file != "")
            close(file)
        current = tag
        file = dir "/" prefix "_" tag ".txt"
    }
    print substr($0, tab + 1) > file
}
