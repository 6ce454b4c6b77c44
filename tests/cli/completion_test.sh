#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of varnok-extract, as bash calls it: each row gives the words on the
# command line (the last being completed) and the replies expected.
#   completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
export LC_ALL=C
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/list1.csv" "$folder/list2.csv"
mkdir "$folder/out"
failures=0

check() {  # check EXPECTED WORD...
    local expected=$1; shift
    COMP_WORDS=(varnok-extract "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _varnok_extract 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
    if [ "$got" != "$expected" ]; then
        echo "FAILED: varnok-extract $*: got '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

f=$folder
check "--dedup --delimiters=" --de
check "--single-file --sort --suffix=" a.csv x.org out.csv --s
check "/s /sd /sf /sfpf /sfx=" a.csv x.org out.csv /s
check "/delim=" a.csv x.org out.csv /sd /de
check "$f/list1.csv $f/list2.csv" "$f/li"
check "$f/list1.csv,$f/list1.csv $f/list1.csv,$f/list2.csv" "$f/list1.csv,$f/li"
check "$f/list1.csv,$f/out/" "$f/list1.csv,$f/o"  # after a comma the folder's slash is ours
check "" "$f/list1.csv" x.
# OUTPUT: readline adds the slash of a folder itself (the pseudo-terminal test shows it).
check "$f/out" "$f/list1.csv" x.org "$f/o"
check "$f/out" --suffix _new "$f/list1.csv" x.org "$f/o"
check "" --suffix ""
check "/ef /eo /excl" --sort "$f/list1.csv" x.org out.csv /e
[ "$failures" -eq 0 ] && echo "completion: all rows pass"
exit "$failures"
