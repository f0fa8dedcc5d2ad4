#!/bin/sh
# Proof of deletion at restart, in the Wine prefix of the test's own that
# wine_sandbox.py run gives it (a restart acts on the whole prefix): the
# probe schedules three files on the NT road and three on the Windows 95
# road; the pending list and the restart file are checked, with the lines
# that another program left there; then `wineboot -r`, Wine's restart, must
# delete exactly the scheduled files.
# Argument: the probe, restart_probe.exe.
set -eu
probe=$1
: "${WINEPREFIX:?run through wine_sandbox.py run}"
work=$(mktemp -d "${TMPDIR:-/tmp}/qvproof.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "restart_proof: $*" >&2
    exit 1
}

# The prefix's session started first: Wine's first program after its server
# starts carries out the restart file, which must not be ours yet.
wine cmd /c exit >/dev/null 2>&1

c="$WINEPREFIX/drive_c"
ini="$c/windows/WININIT.INI"
mkdir -p "$c/qvproof/bin" "$c/qvproof/nt" "$c/qvproof/w95" "$c/qvproof/other"
for road in nt w95; do
    for name in holmex.dll quarvo.dll qvdriv.exe readme.txt; do
        echo x >"$c/qvproof/$road/$name"
    done
done
echo x >"$c/qvproof/other/left.tmp"
echo x >"$c/qvproof/other/kept.txt"
# What another program's setup left for the restart.
printf '[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\n; another setup\r\nNUL=C:\\qvproof\\other\\left.tmp\r\nno equals sign\r\n\r\n[Other]\r\nk=v\r\n' >"$ini"

# The probe under one name per Windows version.
schedule() { # exe version road
    cp "$probe" "$c/qvproof/bin/$1"
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$1" /v Version /d "$2" /f >/dev/null 2>&1
    out=$(wine "C:\\qvproof\\bin\\$1" "C:\\qvproof\\$3\\holmex.dll" "C:\\qvproof\\$3\\quarvo.dll" \
        "C:\\qvproof\\$3\\qvdriv.exe" | tr '\n' ' ')
    echo "$out"
}
expect_95="calls before 0 scheduled 0 scheduled 0 scheduled 0 nt 0 calls 1 "
expect_nt="calls before 0 scheduled 0 scheduled 0 scheduled 0 nt 1 calls 1 "
out=$(schedule proof95.exe win95 w95)
[ "$out" = "$expect_95" ] || fail "Windows 95 probe said: $out"
out=$(schedule proofnt.exe nt40 nt)
[ "$out" = "$expect_nt" ] || fail "NT probe said: $out"

# Before the restart, three edits of one line each, as delete_at_restart
# makes them. The first finds the section before another one: it copies the
# section's lines to the end under a parked header with its line, makes that
# header [Rename], then the first header [Renam_], which no one reads. The
# next two find the section last: each parks its line and then turns the
# parked header into a comment. Every line of the other program is read as
# before.
other='; another setup\r\nNUL=C:\\qvproof\\other\\left.tmp\r\nno equals sign\r\n\r\n'
printf "[boot]\r\nshell=Explorer.exe\r\n[Renam_]\r\n${other}[Other]\r\nk=v\r\n[Rename]\r\n${other}\
NUL=C:\\qvproof\\w95\\holmex.dll\r\n;Renam_]\r\nNUL=C:\\qvproof\\w95\\quarvo.dll\r\n\
;Renam_]\r\nNUL=C:\\qvproof\\w95\\qvdriv.exe\r\n" >"$work/expected.ini"
cmp "$ini" "$work/expected.ini" || fail "restart file: $(od -c "$ini")"
session='HKLM\System\CurrentControlSet\Control\Session Manager'
list=$(wine reg query "$session" /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' |
    awk '$1 == "PendingFileRenameOperations" { print $3 }')
expected_list='\??\C:\qvproof\nt\holmex.dll\0\0\??\C:\qvproof\nt\quarvo.dll\0\0\??\C:\qvproof\nt\qvdriv.exe\0'
[ "$list" = "$expected_list" ] || fail "pending list: $list"

wineboot -r >/dev/null 2>&1

left=$(cd "$c/qvproof" && find . -type f | sort | tr '\n' ' ')
expected_left="./bin/proof95.exe ./bin/proofnt.exe ./nt/readme.txt ./other/kept.txt ./w95/readme.txt "
[ "$left" = "$expected_left" ] || fail "after the restart: $left"
[ ! -e "$ini" ] || fail "the restart file is still there"
if wine reg query "$session" /v PendingFileRenameOperations >/dev/null 2>&1; then
    fail "the pending list is still there"
fi
echo "restart_proof: the six scheduled files and the other program's are gone, their neighbours stay"
