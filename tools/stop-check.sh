#!/bin/sh
# Stops a test run as Ctrl-C in a terminal does (SIGINT to its process
# group) while its Wine tests run, and checks what it left 20 seconds later:
# no process, no mount and at most 50 MB in the run's TMPDIR, an empty
# folder of this check's own.
#   tools/stop-check.sh [command...]      (default: tools/test.sh)
# QVDRIV_STOP_AFTER: seconds of Wine tests before the stop (default 20).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ $# -gt 0 ] || set -- "$root/tools/test.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-stop.XXXXXX")
log=$tmp.log
# A session and process group of its own, as a terminal's job has.
TMPDIR=$tmp setsid "$@" >"$log" 2>&1 &
run=$!
while ! grep -q "Test project .*/win32" "$log"; do
    kill -0 "$run" 2>/dev/null || { echo "stop-check: the run ended before its Wine tests (see $log)" >&2; exit 1; }
    sleep 1
done
sleep "${QVDRIV_STOP_AFTER:-20}"
echo "stop-check: $(du -sm "$tmp" | cut -f1) MB in $tmp; SIGINT to the run's process group"
kill -INT "-$run"
sleep 20

# What is left: a process of the run (its environment or command names the
# folder), a mount in any namespace that names it, the folder's size.
left=0
processes=$(for p in /proc/[0-9]*; do
    if grep -qs -- "$tmp" "$p/environ" "$p/cmdline"; then echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null | cut -c1-100)"; fi
done)
mounts=$(cat /proc/[0-9]*/mountinfo 2>/dev/null | grep -F -- "$tmp" | sort -u || true)
size=$(du -sm "$tmp" | cut -f1)
[ -z "$processes" ] || { echo "stop-check: processes left:"; echo "$processes"; left=1; }
[ -z "$mounts" ] || { echo "stop-check: mounts left:"; echo "$mounts"; left=1; }
[ "$size" -le 50 ] || { echo "stop-check: $size MB left in $tmp:"; ls -la "$tmp"; left=1; }
echo "stop-check: 20 s after the stop: $(echo "$processes" | grep -c . || true) processes, $(echo "$mounts" | grep -c . || true) mounts, $size MB in $tmp"
if [ $left = 0 ]; then
    rm -rf "$tmp" "$log"
else
    echo "stop-check: the run's output is in $log" >&2
fi
exit $left
