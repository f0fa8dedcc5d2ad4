#!/bin/sh
# Builds qvdriv.exe and runs it, with the arguments given, from a sample
# installation in the project's own Wine prefix (build/wineprefix).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

export WINEPREFIX="$root/build/wineprefix" WINEARCH=win32
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX/drive_c" ] || { echo "Creating the Wine prefix $WINEPREFIX ..."; wineboot -i >/dev/null 2>&1; }

# The sample installation: the program and a sample product library (the
# tests' stand-in, which logs every call it gets).
install="$WINEPREFIX/drive_c/Program Files/Tarnwick"
mkdir -p "$install"
cp build/win32/qvdriv.exe "$install/"
cp build/win32/double/full/quarvo.dll "$install/"
log="$install/quarvo.log"
rm -f "$log"

cd "$install"
status=0
wine qvdriv.exe "$@" || status=$?
echo "qvdriv.exe exited with status $status"
if [ -f "$log" ]; then
    echo "The product library logged:"
    sed 's/^/  /' "$log"
else
    echo "The product library was not loaded."
fi
