#!/bin/sh
# Runs protected_folder_test. win32: in the given prefix, with other writings
# of its folders made for the while (a drive letter for C:\users, Vista's
# Documents and Settings link, the share \\localhost\c$ and a fixed drive
# of their own, and the home bound into drive C where the machine lets us
# mount); win64: its 64-bit rows and the CD-ROM's in a 64-bit prefix made
# here, with a home of its own, on the NT road and again with the program set
# to Windows 95. Everything made is removed again, the mounts first. It
# runs through wine_sandbox.py run, in a mount namespace of the test's own:
# the bind mount and the 64-bit prefix's overlay are in no other table, and
# end with the test however it ends.
# Usage: protected_folder_test.sh win32|win64 TEST_PROGRAM [ARGUMENTS...]
# (arguments go to the program: --gtest_filter=... picks rows)
set -eu
part=$1 program=$2
shift 2
case $part in win32|win64) ;; *) echo "protected_folder_test.sh: win32 or win64, not $part" >&2; exit 2 ;; esac
: "${WINEPREFIX:?run through tools/test.sh}" "${QVDRIV_HOME:?run through tools/test.sh}"
here=$(mktemp -d "${TMPDIR:-/tmp}/qvdriv-protected.XXXXXX")
sandbox="$(dirname "$0")/../support/wine_sandbox.py"
dos=$WINEPREFIX/dosdevices
made=""
extra_link=""
runner=""
bound=""
fixed=""
cleanup() {
    status=$?
    # Never a removal through the mount: unmounted, then only rmdir.
    if [ -n "$bound" ]; then
        umount "$bound/home" 2>/dev/null || umount -l "$bound/home" 2>/dev/null || true
        rmdir "$bound/home" "$bound" 2>/dev/null || true
    fi
    [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
    for link in $made; do rm -f "$link"; done
    rm -f "$extra_link"
    [ -z "$fixed" ] || rm -rf "$fixed"
    rmdir "$dos/unc/localhost" "$dos/unc" 2>/dev/null || true
    if [ -d "$here/wine/prefix" ]; then
        WINEPREFIX="$here/wine/prefix" wineserver -k 2>/dev/null || true
    fi
    umount -l "$here/wine" 2>/dev/null || true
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

# A step of the set-up, tried again once: on a loaded machine a fresh
# prefix's first start can fail, and a failure says what failed.
step() {
    "$@" >"$here/step.log" 2>&1 || { sleep 2; "$@" >"$here/step.log" 2>&1; } || {
        echo "protected_folder_test.sh: $* failed:" >&2
        cat "$here/step.log" >&2
        exit 1
    }
}

if [ "$part" = win64 ]; then
    # The 64-bit prefix: for its few rows and the CD-ROM, whose drive type
    # Wine reads only when its server starts, which this prefix of our own
    # allows.
    mkdir -p "$here/cd"
    export HOME="$here/wine/home" QVDRIV_HOME="$here/wine/home" WINEPREFIX="$here/wine/prefix" WINEARCH=win64
    # The run's 64-bit template laid, or a new prefix where the run has none.
    python3 "$sandbox" prefix "$here/wine" win64 ||
        { echo "protected_folder_test.sh: no 64-bit prefix" >&2; exit 1; }
    # The other fixed drive on the HOME's file system, as Wine's Recycle Bin
    # needs to take its files.
    fixed="$here/wine/fixed"
    mkdir -p "$fixed"
    ln -sfn "$here/cd" "$WINEPREFIX/dosdevices/r:"
    # On NT a second fixed drive must have a device, which only a letter known
    # when the server starts has: the uninstall removes nothing from another.
    ln -sfn "$fixed" "$WINEPREFIX/dosdevices/s:"
    # The 64-bit view, where the 64-bit drive manager reads it.
    step wine reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f /reg:64
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    status=0
    QVDRIV_CDROM_DRIVE=R: QVDRIV_FIXED_DRIVE=S: wine "$program" --gtest_filter='*win64_*:*_on_a_cd*:*another_fixed_drive_nt' "$@" || status=$?
    # A program set to Windows 95 on 64-bit Windows: Wine then answers the
    # registry's 64-bit view with the 32-bit values.
    versions='HKCU\Software\Wine\AppDefaults\'$(basename "$program")
    step wine reg add "$versions" /v Version /d win95 /f
    wine "$program" --gtest_filter='*win64_*_windows_95' "$@" || status=$?
    wine reg delete "$versions" /f >/dev/null 2>&1 || true
    exit $status
fi

# Letters that a fresh prefix leaves free.
for letter in t s; do
    [ ! -e "$dos/$letter:" ] || { echo "drive $letter: is taken in $WINEPREFIX" >&2; exit 1; }
done
# The other fixed drive on the HOME's file system, as Wine's Recycle Bin
# needs to take its files.
fixed="$(dirname "$QVDRIV_HOME")/qvdriv-fixed.${here##*.}"
mkdir -p "$fixed" "$dos/unc/localhost"
ln -s ../drive_c/users "$dos/t:"
ln -s "$fixed" "$dos/s:"
ln -s ../../c: "$dos/unc/localhost/c\$"
ln -s users "$WINEPREFIX/drive_c/Documents and Settings"
# Paths without blanks, as one list; the link with blanks apart.
made="$dos/t: $dos/s: $dos/unc/localhost/c\$"
extra_link="$WINEPREFIX/drive_c/Documents and Settings"

# The sandbox's home bound into drive C, as a user may bind a folder of
# theirs: the same folder, which Wine gives drive C's serial there. Where
# no bind mount can be made, or the test has no mount namespace of its own
# (the mount would be the machine's, and could outlive the test), its rows
# skip and say why.
bound="$WINEPREFIX/drive_c/qvdriv-bound"
mkdir -p "$bound/home"
if [ "$(readlink /proc/self/ns/mnt)" != "${QVDRIV_MOUNT_NAMESPACE:-}" ]; then
    export QVDRIV_BIND_PROBLEM="no mount namespace of the test's own (wine_sandbox.py run gives one)"
elif problem=$(mount --bind "$QVDRIV_HOME" "$bound/home" 2>&1); then
    export QVDRIV_BOUND_HOME='C:\qvdriv-bound\home'
else
    export QVDRIV_BIND_PROBLEM="mount --bind $QVDRIV_HOME: $problem"
fi

QVDRIV_EXTRA_LETTER=T: QVDRIV_FIXED_DRIVE=S: wine "$program" --gtest_filter='-*win64_*:*another_fixed_drive_nt' "$@"
