#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The windowed application, installed into a staging folder and run by root from there, keeps
# its settings under the XDG_CONFIG_HOME it is given, never beside itself: it opens on a
# virtual display, its window is closed as a window manager closes it (which saves the form),
# and then the settings file must be in the configuration folder and nothing new in bin/.
#   installed_settings_test.sh BUILD_DIR CLOSE_WINDOW_PROGRAM
set -euo pipefail
build=$1 close_window=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "runs as root only (root may write into the installed program's folder)"
    exit 0
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
DESTDIR="$stage/root" cmake --install "$build" --component programs --prefix "$prefix" >/dev/null
bin="$stage/root$prefix/bin"
[ -x "$bin/varnok" ] || fail "no $bin/varnok"
before=$(ls "$bin")

export XDG_CONFIG_HOME="$stage/config" HOME="$stage/home" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" &
    program=$!
    "$2" "Varnok" || { kill "$program"; exit 1; }
    wait "$program"' run "$bin/varnok" "$close_window" >"$stage/run.log" 2>&1 ||
    fail "the application did not run and close: $(cat "$stage/run.log")"

[ -s "$XDG_CONFIG_HOME/varnok/varnok.ini" ] || fail "no settings in \$XDG_CONFIG_HOME/varnok/"
grep -q '^\[Options\]' "$XDG_CONFIG_HOME/varnok/varnok.ini" || fail "the settings hold no form"
[ "$(ls "$bin")" = "$before" ] || fail "the program wrote into $bin: $(ls "$bin")"
[ ! -e "$HOME/.config" ] || fail "the settings went to \$HOME instead of \$XDG_CONFIG_HOME"
echo "installed application: settings in \$XDG_CONFIG_HOME/varnok/varnok.ini"
