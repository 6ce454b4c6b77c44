#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the source archive (CPack's package_source) and checks it: the tree without build
# folders or git's files, and a release build of what is shipped (BUILD_TESTING off)
# configures from it with GoogleTest out of reach and holds no test.
#   source_archive_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackSourceConfig.cmake" -B "$work" >/dev/null
archive=$(ls "$work"/varnok-*.tar.gz)
tar -tzf "$archive" >"$work/list"
top=$(head -1 "$work/list" | cut -d/ -f1)
for wanted in CMakeLists.txt LICENSE CHANGELOG.md README.md packaging/make-debs \
              engine/extract.cpp tests/CMakeLists.txt; do
    grep -qx "$top/$wanted" "$work/list" || fail "the archive lacks $wanted"
done
if grep -E "^$top/(build[^/]*|\.git)(/|$)|CMakeCache\.txt|\.\\\$\\\$\\\$$" "$work/list"; then
    fail "the archive holds build folders or files of a build"
fi

tar -xzf "$archive" -C "$work"
cmake -S "$work/$top" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/configure.log" 2>&1 || fail "configuring without GoogleTest: $(cat "$work/configure.log")"
if grep -qE '^(GTest_DIR|GTEST_)' "$work/build/CMakeCache.txt" || [ -e "$work/build/tests" ] ||
   [ -e "$work/build/CTestTestfile.cmake" ]; then
    fail "a build without tests still looks for GoogleTest or holds tests"
fi
echo "source archive: $(wc -l <"$work/list") entries, configures without GoogleTest"
