#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with CPack into a scratch folder and checks each one's files
# (dpkg-deb -c) and the dependencies a fresh system needs to run them.
#   deb_contents_test.sh BUILD_DIR WITH_APPLICATION(ON|OFF)
set -euo pipefail
build=$1 application=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
depends() { dpkg-deb -f "$1" Depends; }

# The library is found by path: it is in lib/ or lib/<architecture>/, by the build's prefix.
library=$(files "$out"/libvarnok-dev_*.deb)
libdir=$(dirname "$(grep 'libvarnok.so.1.0.0$' <<<"$library")")
expected=$(sort <<EXPECTED
usr/include/varnok.h
$libdir/cmake/Varnok/VarnokConfig.cmake
$libdir/cmake/Varnok/VarnokConfigVersion.cmake
$libdir/cmake/Varnok/VarnokTargets-release.cmake
$libdir/cmake/Varnok/VarnokTargets.cmake
$libdir/libvarnok.so
$libdir/libvarnok.so.1
$libdir/libvarnok.so.1.0.0
$libdir/pkgconfig/varnok.pc
EXPECTED
)
[ "$library" = "$expected" ] || fail "libvarnok-dev holds:
$library
expected:
$expected"
[[ "$(depends "$out"/libvarnok-dev_*.deb)" == "libc6 "* ]] || fail "libvarnok-dev depends on $(depends "$out"/libvarnok-dev_*.deb)"

programs=$(files "$out"/varnok_*.deb)
expected="usr/bin/varnok-extract
usr/share/bash-completion/completions/varnok-extract
usr/share/man/man1/varnok-extract.1.gz"
if [ "$application" = ON ]; then
    expected+="
usr/bin/varnok
usr/share/applications/varnok.desktop
usr/share/icons/hicolor/128x128/apps/varnok.png
usr/share/icons/hicolor/16x16/apps/varnok.png
usr/share/icons/hicolor/24x24/apps/varnok.png
usr/share/icons/hicolor/256x256/apps/varnok.png
usr/share/icons/hicolor/32x32/apps/varnok.png
usr/share/icons/hicolor/48x48/apps/varnok.png
usr/share/icons/hicolor/64x64/apps/varnok.png
usr/share/icons/hicolor/scalable/apps/varnok.svg
usr/share/man/man1/varnok.1.gz"
    for needed in libqt6widgets6 qt6-qpa-plugins libc6; do
        [[ "$(depends "$out"/varnok_*.deb)" == *"$needed"* ]] || fail "varnok does not depend on $needed"
    done
fi
expected=$(sort <<<"$expected")
[ "$programs" = "$expected" ] || fail "varnok holds:
$programs
expected:
$expected"
echo "packages: $(cd "$out" && echo *.deb)"
