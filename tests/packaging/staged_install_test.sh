#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a staging folder (DESTDIR, prefix /usr), then builds a small C
# program against the staged header and library, once through pkg-config and once through
# the CMake package, and runs each on a small list.
#   staged_install_test.sh BUILD_DIR TEST_SOURCE_DIR C_COMPILER
set -euo pipefail
build=$1 here=$2 cc=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"
libdir=$(dirname "$(find "$root" -name libvarnok.so.1.0.0)")
[ -L "$libdir/libvarnok.so.1" ] && [ -L "$libdir/libvarnok.so" ] || fail "library links missing"
soname=$(readelf -d "$libdir/libvarnok.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvarnok.so.1 ] || fail "soname is '$soname'"
# ExtractDomains alone, under the version node VARNOK_1.0.
exported=$(nm -D --defined-only "$libdir/libvarnok.so.1.0.0" | awk '{print $3}' | sort | paste -sd ' ')
[ "$exported" = "ExtractDomains@@VARNOK_1.0 VARNOK_1.0" ] || fail "exports: $exported"

# pkg-config, as a Makefile would use it; the sysroot points it at the staging folder.
flags=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage" \
        pkg-config --cflags --libs varnok)
[[ "$flags" == *"-I$root/include"* && "$flags" == *-lvarnok* ]] || fail "pkg-config gives '$flags'"
# shellcheck disable=SC2086
"$cc" -o "$stage/consumer" "$here/consumer.c" $flags
needed=$(readelf -d "$stage/consumer" | sed -n 's/.*(NEEDED).*\[\(libvarnok.*\)\]/\1/p')
[ "$needed" = libvarnok.so.1 ] || fail "the program needs '$needed'"
nm -D --undefined-only "$stage/consumer" | grep -q ' ExtractDomains@VARNOK_1.0$' ||
    fail "the program does not ask for the versioned ExtractDomains"
mkdir "$stage/run1"
LD_LIBRARY_PATH="$libdir" "$stage/consumer" "$stage/run1" || fail "the pkg-config build"

# find_package(Varnok) and Varnok::varnok.
cmake -S "$here/consumer" -B "$stage/cmake-build" -DCMAKE_PREFIX_PATH="$root" \
      -DCMAKE_C_COMPILER="$cc" >/dev/null || fail "find_package(Varnok)"
cmake --build "$stage/cmake-build" >/dev/null || fail "building with Varnok::varnok"
mkdir "$stage/run2"
LD_LIBRARY_PATH="$libdir" "$stage/cmake-build/consumer" "$stage/run2" || fail "the CMake build"
echo "staged install: pkg-config and CMake package builds ran"
