#!/bin/sh
# Reads the built qvdriv.exe and checks what Windows 95 and NT 4 need of it:
# a GUI program with a 4.0 header, imports from the five system DLLs only,
# no C runtime start-up linked in, and nothing that changes from build to build.
# Given the link's map as well, it checks that no function that only the
# tests call is linked in.
set -u
exe=$1
map=${2:-}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
headers=$("$objdump" -p "$exe") || { echo "cannot read $exe"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

field() { printf '%s\n' "$headers" | awk -v f="$1" '$1 == f { print $2; exit }'; }

[ "$(field Subsystem)" = 00000002 ] || fail "subsystem is $(field Subsystem), not 2 (Windows GUI)"
for f in MajorOSystemVersion MajorSubsystemVersion; do
    [ "$(field $f)" = 4 ] || fail "$f is $(field $f), not 4"
done
for f in MinorOSystemVersion MinorSubsystemVersion; do
    [ "$(field $f)" = 0 ] || fail "$f is $(field $f), not 0"
done
printf '%s\n' "$headers" | grep -q '^Time/Date.*1970' || fail "the header carries a link time stamp"
printf '%s\n' "$headers" | grep -q '^Entry 6 00000000 00000000 Debug Directory' ||
    fail "there is a debug directory"

dlls=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print toupper($3) }' | sort -u | tr '\n' ' ')
for dll in $dlls; do
    case $dll in
        KERNEL32.DLL | USER32.DLL | ADVAPI32.DLL | SHELL32.DLL | MSVCRT.DLL) ;;
        *) fail "imports from $dll" ;;
    esac
done
printf '%s\n' "$headers" | grep -q 'DLL Name: msvcrt.dll' || fail "does not use msvcrt.dll's C library"

# What a C runtime start-up would import or add.
functions=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { on = 1; next } on && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
for crt in __getmainargs __wgetmainargs __set_app_type _initterm __p___argv __p__environ _amsg_exit \
           __lconv_init __dllonexit _onexit atexit _cexit _setmode SetUnhandledExceptionFilter \
           __mingw_vfprintf __mingw_vsprintf; do
    printf '%s\n' "$functions" | grep -qx "$crt" && fail "imports $crt, a C runtime start-up or mingw stdio function"
done
# Looked up at run time: Win32s's kernel32 lacks them, and an import would
# keep the program from loading there.
for call in GetShortPathNameA QueryDosDeviceA; do
    printf '%s\n' "$functions" | grep -qx $call && fail "imports $call"
done
# The same for Win32s's advapi32, and for shell32 before Windows 2000 and Me.
for call in RegQueryValueExW SHGetFolderPathA; do
    printf '%s\n' "$functions" | grep -qx $call && fail "imports $call"
done
sections=$("$objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ { print $2 }' | tr '\n' ' ')
for s in $sections; do
    case $s in
        .CRT | .tls | .eh_frame | .gcc_exc*) fail "has a $s section, which the C runtime or libstdc++ brings" ;;
    esac
done

# Functions of the program's sources that only the tests call: the link
# drops each with its own section (-ffunction-sections, --gc-sections). The
# map names what the link kept, a function by its section (static ones too)
# and an outside one by its symbol as well.
if [ -n "$map" ]; then
    kept=$(sed -n '/^Linker script and memory map/,$p' "$map" |
           grep -o '_Z[A-Za-z0-9_]*\|[A-Za-z_][A-Za-z0-9_:]*(' | c++filt | sed 's/(anonymous namespace)//g; s/(.*//')
    [ -n "$kept" ] || fail "reads no kept function from $map"
    for unused in delete_at_restart schedule_in_restart_file recycle_path protected_folders_whole \
                  remove_char_at command_line_word_count opt_state; do
        printf '%s\n' "$kept" | grep -Eq "(^|::)$unused\$" &&
            fail "links in $unused, which only the tests call"
    done
fi

size=$(wc -c <"$exe")
# Small, as a stub without the C runtime is: room for its own code and
# tables, and none for a runtime or library that a change might pull in.
[ "$size" -le 40960 ] || fail "is $size bytes, more than 40 KiB"

[ $failed = 0 ] && echo "ok: $size bytes; imports: $dlls; sections: $sections"
exit $failed
