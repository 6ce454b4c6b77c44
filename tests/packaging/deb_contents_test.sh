#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that packaging/make-debs built: each one's files (dpkg-deb -c),
# its control files and the dependencies a fresh system needs to run them.
#   deb_contents_test.sh PACKAGE_DIR WITH_APPLICATION(ON|OFF)
set -euo pipefail
out=$1 application=$2
fail() { echo "FAILED: $*" >&2; exit 1; }

deb() { ls "$out"/"$1"_*.deb; }
files() { dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
same() {  # same WHAT GOT EXPECTED
    [ "$2" = "$3" ] || fail "$1:
$2
expected:
$3"
}
docs() { printf 'usr/share/doc/%s/changelog.gz\nusr/share/doc/%s/copyright\n' "$1" "$1"; }

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch

same "libvarnok1 holds" "$(files libvarnok1)" "$(sort <<EXPECTED
$libdir/libvarnok.so.1
$libdir/libvarnok.so.1.0.0
$(docs libvarnok1)
EXPECTED
)"
same "libvarnok-dev holds" "$(files libvarnok-dev)" "$(sort <<EXPECTED
usr/include/varnok.h
$libdir/cmake/Varnok/VarnokConfig.cmake
$libdir/cmake/Varnok/VarnokConfigVersion.cmake
$libdir/cmake/Varnok/VarnokTargets-release.cmake
$libdir/cmake/Varnok/VarnokTargets.cmake
$libdir/libvarnok.so
$libdir/pkgconfig/varnok.pc
usr/share/man/man3/ExtractDomains.3.gz
$(docs libvarnok-dev)
EXPECTED
)"
expected="usr/bin/varnok-extract
usr/share/bash-completion/completions/varnok-extract
usr/share/man/man1/varnok-extract.1.gz
$(docs varnok)"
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
        [[ "$(field varnok Depends)" == *"$needed"* ]] || fail "varnok does not depend on $needed"
    done
fi
same "varnok holds" "$(files varnok)" "$(sort <<<"$expected")"

# The library: its own package, found by ldconfig through a trigger, its symbols versioned.
version=$(field libvarnok1 Version)
same "libvarnok-dev depends on" "$(field libvarnok-dev Depends)" "libvarnok1 (= $version)"
[[ "$(field libvarnok1 Depends)" == "libc6 "* ]] || fail "libvarnok1 depends on $(field libvarnok1 Depends)"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$(deb libvarnok1)" "$control"
same "libvarnok1's control files" "$(ls "$control" | paste -sd ' ')" \
    "control md5sums shlibs symbols triggers"
same "its trigger" "$(cat "$control/triggers")" "activate-noawait ldconfig"
same "its shlibs" "$(cat "$control/shlibs")" "libvarnok 1 libvarnok1 (>= $version)"
grep -qx " ExtractDomains@VARNOK_1.0 1.0.0.1" "$control/symbols" || fail "symbols: $(cat "$control/symbols")"

# Each package describes itself in its own words, and its changelog begins with its version.
[ "$(printf '%s\n' "$(field varnok Description | head -1)" "$(field libvarnok1 Description | head -1)" \
    "$(field libvarnok-dev Description | head -1)" | sort -u | wc -l)" = 3 ] || fail "synopses repeat"
for package in varnok libvarnok1 libvarnok-dev; do
    dpkg-deb --fsys-tarfile "$(deb "$package")" |
        tar -xO "./usr/share/doc/$package/changelog.gz" | gzip -d | head -1 |
        grep -q "^varnok ($version) " || fail "$package's changelog does not begin with $version"
done
echo "packages: $(cd "$out" && echo *.deb)"
