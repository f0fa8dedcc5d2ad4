#!/bin/sh
# Runs protected_folder_test: first in the run's prefix, with other writings
# of its folders made for the while (a drive letter for C:\users, Vista's
# Documents and Settings link, the share \\localhost\c$, a fixed drive and a
# CD-ROM of their own), then its 64-bit rows in a 64-bit prefix made here,
# with a home of its own, on the NT road and again with the program set to
# Windows 95. Everything made is removed again.
# Usage: protected_folder_test.sh TEST_PROGRAM [ARGUMENTS...]
# (arguments go to both runs of the program: --gtest_filter=... picks rows)
set -eu
program=$1
shift
: "${WINEPREFIX:?run through tools/test.sh}" "${QVDRIV_HOME:?run through tools/test.sh}"
here=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-protected.XXXXXX")
dos=$WINEPREFIX/dosdevices
made=""
extra_link=""
runner=""
cleanup() {
    status=$?
    [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
    for link in $made; do rm -f "$link"; done
    rm -f "$extra_link"
    rmdir "$dos/unc/localhost" "$dos/unc" 2>/dev/null || true
    if [ -d "$here/prefix" ]; then
        WINEPREFIX="$here/prefix" wineserver -k 2>/dev/null || true
    fi
    rm -rf "$here"
    exit $status
}
trap cleanup EXIT INT TERM

# Unix commands that the test program asks for (links, as the user's own
# are): each request file it puts here is run and removed.
export QVDRIV_UNIX_REQUESTS="$here/requests"
mkdir -p "$QVDRIV_UNIX_REQUESTS"
(
    while [ -d "$QVDRIV_UNIX_REQUESTS" ]; do
        for request in "$QVDRIV_UNIX_REQUESTS"/*.req; do
            [ -e "$request" ] || continue
            sh "$request" >/dev/null 2>&1 || true
            rm -f "$request"
        done
        sleep 0.05
    done
) </dev/null >/dev/null 2>&1 &
runner=$!

# Letters that a fresh prefix leaves free.
for letter in t s; do
    [ ! -e "$dos/$letter:" ] || { echo "drive $letter: is taken in $WINEPREFIX" >&2; exit 1; }
done
mkdir -p "$here/fixed" "$here/cd" "$dos/unc/localhost"
ln -s ../drive_c/users "$dos/t:"
ln -s "$here/fixed" "$dos/s:"
ln -s ../../c: "$dos/unc/localhost/c\$"
ln -s users "$WINEPREFIX/drive_c/Documents and Settings"
# Paths without blanks, as one list; the link with blanks apart.
made="$dos/t: $dos/s: $dos/unc/localhost/c\$"
extra_link="$WINEPREFIX/drive_c/Documents and Settings"

status=0
QVDRIV_EXTRA_LETTER=T: QVDRIV_FIXED_DRIVE=S: wine "$program" --gtest_filter='-*win64_*' "$@" || status=$?
rm -f "$extra_link"

# The 64-bit prefix: once per run, for its few rows and the CD-ROM, whose
# drive type Wine reads only when its server starts, which this prefix of
# our own allows.
mkdir -p "$here/home/.local/share"
export HOME="$here/home" QVDRIV_HOME="$here/home" WINEPREFIX="$here/prefix" WINEARCH=win64
wineboot -i >/dev/null 2>&1
ln -s "$here/cd" "$WINEPREFIX/dosdevices/r:"
# The 64-bit view, where the 64-bit drive manager reads it.
wine reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f /reg:64 >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
QVDRIV_CDROM_DRIVE=R: wine "$program" --gtest_filter='*win64_*:*_on_a_cd*' "$@" || status=$?
# A program set to Windows 95 on 64-bit Windows: Wine then answers the
# registry's 64-bit view with the 32-bit values.
versions='HKCU\Software\Wine\AppDefaults\'$(basename "$program")
wine reg add "$versions" /v Version /d win95 /f >/dev/null 2>&1
wine "$program" --gtest_filter='*win64_*_windows_95' "$@" || status=$?
wine reg delete "$versions" /f >/dev/null 2>&1 || true
exit $status
