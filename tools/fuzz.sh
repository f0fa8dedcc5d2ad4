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
cmake --build "$dir" --target cmdline_fuzz_targets osdep_fuzz_targets uninstall_fuzz_targets

status=0
# Each target as the folder of its tests and its name.
for entry in cmdline/split_parse cmdline/option_table cmdline/split_reference osdep/path_rules uninstall/restart_file; do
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
    else
        status=1
        echo "fuzz $target: FINDING (log $log)" >&2
        tail -40 "$log" >&2
        for input in "$findings/$target-"*; do
            [ -f "$input" ] || continue
            echo "--- replay of $input (commit it under $inputs/regressions/$target once fixed)" >&2
            "$program" -timeout=10 "$input" 2>&1 | tail -30 >&2 || true
        done
    fi
done
exit $status
