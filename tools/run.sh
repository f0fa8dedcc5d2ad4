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
exec python3 "$root/tools/run-sample.py" "$@"
