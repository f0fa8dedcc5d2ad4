#!/bin/sh
# Takes a picture of the confirmation box as the user sees it, under Xvfb, in
# a Wine prefix of its own:
#     tools/screenshot-box.sh [BUILD_FOLDER] [PICTURE.png]
# (defaults: build/win32 and docs/confirmation-box.png). The box is shown in
# Wine's own desktop window, which draws its title bar as Windows does; a bare
# X server without a window manager would show it without one.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
picture=${2:-$root/docs/confirmation-box.png}
cmake --build "$build" --target qvdriv show_box >/dev/null

run=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-shot.XXXXXX")
xvfb_pid="" box_pid=""
cleanup() {
    status=$?
    [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null
    WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$run"
    exit $status
}
trap cleanup EXIT INT TERM

export HOME="$run/home" WINEPREFIX="$run/prefix" WINEARCH=win32
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$WINEPREFIX"
. "$root/tools/xvfb.sh"
start_xvfb
xvfb_pid=$XVFB_PID
wineboot -i >/dev/null 2>&1

width=480 height=160
wine explorer /desktop=shot,${width}x${height} "$build/tests/messages/show_box.exe" \
    "Z:$(echo "$build/qvdriv.exe" | tr / '\\')" >/dev/null 2>&1 </dev/null &
box_pid=$!
timeout 60 xdotool search --sync --name "Quarvo Uninstall" >/dev/null
sleep 2 # till it is drawn
mkdir -p "$(dirname "$picture")"
xwd -root -display "$DISPLAY" | convert xwd:- -crop "${width}x${height}+0+0" +repage -strip "$picture"
echo "$picture"
