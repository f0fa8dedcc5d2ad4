#!/bin/sh
# Runs a Windows program under Wine, in the test run's prefix when one is set
# (tools/test.sh sets it), else in a prefix of the build's own.
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$root/build/wine-ctest}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
export WINEARCH=win32
[ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1

# The program's output goes through files: a desktop process that Wine starts
# on the way inherits them, and would otherwise keep CTest's pipe open, and
# the test running, for as long as it lives.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
exit $status
