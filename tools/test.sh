#!/bin/sh
# Builds everything and runs every test: the portable modules natively with
# the sanitizers, the Windows program and its tests under Wine and Xvfb.
# Each run gets a Wine prefix, a HOME and a display of its own, and a folder
# of its own under TMPDIR, where everything it makes lies. The tests run in
# a PID and mount namespace of the run's own (tests/support/wine_sandbox.py
# isolate): a run that ends, or is stopped at any moment, leaves no process,
# no mount and no folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
sandbox="$root/tests/support/wine_sandbox.py"

if [ -z "${QVDRIV_RUN:-}" ]; then
    "$root/tools/setup.sh"
    cd "$root"
    # QVDRIV_BUILD_DIR puts the builds elsewhere than build/, so that several
    # checkouts or people can test side by side.
    build=${QVDRIV_BUILD_DIR:-build}
    # One test command at a time in a build folder, the second waiting for
    # the first to end: its configure and build would change the test
    # programs under the first one's tests, and CTest, wherever it reads the
    # list of tests (integration_doc_tests does), would list a changed
    # program's cases anew, running it while it is being linked.
    mkdir -p "$build"
    exec 9>"$build/.test-command.lock"
    if ! flock -n 9; then
        echo "tools/test.sh: another test command runs in $build; waiting for it to end" >&2
        flock 9
    fi
    cmake --preset host -B "$build/host" >/dev/null
    cmake --build "$build/host"
    cmake --preset win32 -B "$build/win32" >/dev/null
    cmake --build "$build/win32"

    case $build in /*) ;; *) build=$root/$build ;; esac

    run=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-test.XXXXXX")
    # The namespace has ended when isolate returns, stopped or not: nothing
    # runs or is mounted in the folder then.
    # A template that the run was making when it was stopped goes too.
    trap 'status=$?; trap - EXIT; rm -rf "$run" "$build/wine-templates/"*.making-"${run##*/}"; exit $status' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # The build folder's lock stays with this shell alone, not with what the
    # run starts.
    QVDRIV_RUN=$run QVDRIV_BUILD=$build python3 "$sandbox" isolate --root "$run" "$root/tools/test.sh" "$@" 9>&-
    exit
fi

# The run itself, in its namespace; TMPDIR is the run's folder.
run=$QVDRIV_RUN build=$QVDRIV_BUILD
cd "$root"
xvfb_pid=""
cleanup() {
    status=$?
    # Where this machine gives no namespace, the run ends its own servers.
    WINEPREFIX="$run/wine/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    exit $status
}
trap cleanup EXIT INT TERM

# The prefixes that the tests of a prefix of their own lay (wine_sandbox.py):
# made once per build folder and Wine version, while the host's tests and
# the fuzz targets run, and kept there (1.2 GB) for later runs, which only
# read them; one made in a folder of the run's name until it is whole.
# Their DLLs of the same bytes are one file (hard links).
templates="$build/wine-templates/$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
export QVDRIV_PREFIX_TEMPLATE="$templates/win32" QVDRIV_PREFIX_TEMPLATE64="$templates/win64"
making="$templates.making-${run##*/}"
(
    if [ ! -d "$templates" ]; then
        # Those of another Wine version go; one being made beside stays.
        find "$build/wine-templates" -mindepth 1 -maxdepth 1 ! -name "${templates##*/}*" -exec rm -rf {} + 2>/dev/null || true
        python3 "$sandbox" template "$making/win32"
        python3 "$sandbox" template "$making/win64" win64
        python3 "$sandbox" share "$making/win32" "$making/win64"
        mv -T "$making" "$templates" 2>/dev/null || rm -rf "$making"
    fi
) >"$run/templates.log" 2>&1 &
templates_pid=$!

export HOME="$run/wine/home" WINEPREFIX="$run/wine/prefix" WINEARCH=win32
# Wine keeps HOME from Windows programs; the tests that look into the trash
# read it from here.
export QVDRIV_HOME="$HOME"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset XDG_DATA_HOME XDG_CONFIG_HOME

# As many tests at once as the machine has cores; under Wine at least eight:
# a Wine test spends most of its time waiting (for Wine to start, for a box
# to show), so that eight at once keep even two cores only half busy.
cores=$(nproc)
wine_jobs=$((cores > 8 ? cores : 8))
# Arguments go to CTest, for instance -R to pick tests.
mkdir -p "$run/host-home"
HOME="$run/host-home" ctest --test-dir "$build/host" --output-on-failure -j"$cores" --timeout 300 "$@"
# The fuzz targets, a bounded run of each (tools/fuzz.sh).
HOME="$run/host-home" "$root/tools/fuzz.sh" "$build/fuzz"

wait $templates_pid || { cat "$run/templates.log" >&2; exit 1; }
# The run's own prefix, for the tests that share it: the template laid.
python3 "$sandbox" prefix "$run/wine"

# The X server picks a free display itself; the one place that starts it is
# the Wine sandbox of the end-to-end tests and the run command.
xvfb=$(python3 "$sandbox" xvfb)
xvfb_pid=${xvfb% *}
export DISPLAY="${xvfb#* }"
# One server for the whole run: later Wine starts skip its start-up.
wineserver -p60

ctest --test-dir "$build/win32" --output-on-failure -j"$wine_jobs" --timeout 300 "$@"
