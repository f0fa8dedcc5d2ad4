#!/bin/sh
# Builds qvdriv.exe and runs it, with the arguments given, from a sample
# installation in the project's own Wine prefix (build/wineprefix):
#     tools/run.sh [--answer yes|no|cancel|escape|return] [--] [arguments...]
# The sample is laid by the sample installer (examples/installer), run silently.
# With a display you answer the boxes; without one, or with --answer, they are
# answered on an X server of the run's own and photographed into
# build/run-shots/. tools/run-sample.py says what it does and what it reports.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

export WINEPREFIX="$root/build/wineprefix" WINEARCH=win32
# No Linux menu entries for the shortcut that the sample installer makes.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -d "$WINEPREFIX/drive_c" ] || { echo "Creating the Wine prefix $WINEPREFIX ..."; wineboot -i >/dev/null 2>&1; }

# Debian's Wine does not load the fonts of its own data folder (fonts-wine):
# the prefix gets them in its Fonts folder, so Marlett draws the close button
# and Tahoma the boxes' text, as on Windows.
for font in /usr/share/wine/fonts/*.ttf; do
    [ -e "$font" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] &&
        cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

exec python3 "$root/tools/run-sample.py" "$@"
