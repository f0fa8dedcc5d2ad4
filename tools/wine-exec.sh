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
exec wine "$@"
