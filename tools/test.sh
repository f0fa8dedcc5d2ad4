#!/bin/sh
# Builds everything and runs every test: the portable modules natively with
# the sanitizers, the Windows program and its tests under Wine and Xvfb.
# Each run gets a Wine prefix, a HOME and a display of its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"

# QVDRIV_BUILD_DIR puts the builds elsewhere than build/, so that several
# checkouts or people can test side by side.
build=${QVDRIV_BUILD_DIR:-build}
cmake --preset host -B "$build/host" >/dev/null
cmake --build "$build/host"
cmake --preset win32 -B "$build/win32" >/dev/null
cmake --build "$build/win32"

run=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-test.XXXXXX")
xvfb_pid=""
cleanup() {
    status=$?
    WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$run/template/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$run"
    exit $status
}
trap cleanup EXIT INT TERM

export HOME="$run/home" WINEPREFIX="$run/prefix" WINEARCH=win32
# Wine keeps HOME from Windows programs; the tests that look into the trash
# read it from here.
export QVDRIV_HOME="$HOME"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME/.local/share" "$WINEPREFIX"

# The X server picks a free display itself; the one place that starts it is
# the Wine sandbox of the end-to-end tests and the run command.
xvfb=$(python3 "$root/tests/support/wine_sandbox.py" xvfb)
xvfb_pid=${xvfb% *}
export DISPLAY="${xvfb#* }"

# The prefix that the tests of a prefix of their own copy (wine_sandbox.py),
# made while the run's own is.
export QVDRIV_PREFIX_TEMPLATE="$run/template"
python3 "$root/tests/support/wine_sandbox.py" template "$QVDRIV_PREFIX_TEMPLATE" &
template_pid=$!
# One server for the whole run: later Wine starts skip its start-up.
wineserver -p
wineboot -i >/dev/null 2>&1
wait $template_pid

# As many tests at once as the machine has cores; under Wine at least eight:
# a Wine test spends most of its time waiting (for Wine to start, for a box
# to show), so that eight at once keep even two cores only half busy.
cores=$(nproc)
wine_jobs=$((cores > 8 ? cores : 8))
# Arguments go to CTest, for instance -R to pick tests.
ctest --test-dir "$build/host" --output-on-failure -j"$cores" --timeout 300 "$@"
# The fuzz targets, a bounded run of each (tools/fuzz.sh).
"$root/tools/fuzz.sh" "$build/fuzz"
ctest --test-dir "$build/win32" --output-on-failure -j"$wine_jobs" --timeout 300 "$@"
