#!/bin/sh
# Builds the fuzz targets of the command line, the path rules and the restart file with
# clang (the fuzz preset) and runs each for a bounded time, after replaying its
# seeds and the inputs of earlier findings. Any finding fails the run; its
# input is kept under findings/.
#   tools/fuzz.sh [build folder]      (default build/fuzz)
# QVDRIV_FUZZ_SECONDS sets the time per target (default 30).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${1:-build/fuzz}
seconds=${QVDRIV_FUZZ_SECONDS:-30}
cmake --preset fuzz -B "$dir" >/dev/null
cmake --build "$dir" --target cmdline_fuzz_targets osdep_fuzz_targets restart_fuzz_targets

# One target, given as the folder of its tests and its name; what it says
# goes to its .out file, and it fails on a finding.
fuzz_target() {
    entry=$1
    target=${entry#*/}
    inputs="$root/tests/${entry%/*}/fuzz"
    program="$dir/tests/${entry%/*}/fuzz/${target}_fuzz"
    corpus="$dir/corpus/$target"
    findings="$dir/findings"
    log="$dir/$target.log"
    mkdir -p "$corpus" "$findings"
    rm -f "$findings/$target-"*
    # The first folder collects what the run finds new; the committed ones are
    # only read (libFuzzer stops at a folder that does not exist). The
    # parser's error texts go nowhere (close_fd_mask), the sanitizers' and
    # libFuzzer's own reports still come through.
    set -- "$corpus"
    for committed in "$inputs/corpus/$target" "$inputs/regressions/$target"; do
        [ -d "$committed" ] && set -- "$@" "$committed"
    done
    if "$program" -max_total_time="$seconds" -timeout=10 \
        -close_fd_mask=2 -print_final_stats=0 -artifact_prefix="$findings/$target-" \
        "$@" >"$log" 2>&1; then
        echo "fuzz $target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
        return 0
    fi
    echo "fuzz $target: FINDING (log $log)"
    tail -40 "$log"
    for input in "$findings/$target-"*; do
        [ -f "$input" ] || continue
        echo "--- replay of $input (commit it under $inputs/regressions/$target once fixed)"
        "$program" -timeout=10 "$input" 2>&1 | tail -30 || true
    done
    return 1
}

# The targets side by side, as many at a time as there are cores, so that
# each still has a core of its own for its whole time.
status=0
jobs=$(nproc)
set -- cmdline/split_parse cmdline/option_table cmdline/split_reference osdep/path_rules restart/restart_file
while [ $# -gt 0 ]; do
    pids=""
    while [ $# -gt 0 ] && [ $(echo $pids | wc -w) -lt "$jobs" ]; do
        fuzz_target "$1" >"$dir/${1#*/}.out" 2>&1 &
        pids="$pids $!:${1#*/}"
        shift
    done
    for entry in $pids; do
        if wait "${entry%%:*}"; then
            cat "$dir/${entry#*:}.out"
        else
            status=1
            cat "$dir/${entry#*:}.out" >&2
        fi
    done
done
exit $status
