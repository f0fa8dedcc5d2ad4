#!/bin/sh
# Measures what qvdriv.exe costs and prints one table: its size, its bytes per
# section and its imports, the time of the launch path under Wine against
# Wine's own rundll32 calling the same entry of the same library and against
# a do-nothing program linked the same way, what working out the protected
# folders and checking 100 paths against them cost, the whole uninstall of a
# listed folder of 20,000 files (and again with a link to a folder among
# them, which makes it go item by item), of 50,000 and of 200,000 files,
# and the instructions
# (callgrind, on the host) that copying, splitting and parsing a command line
# take.
# The protected folders and the uninstall of a big folder are timed twice in
# the same run: as this checkout works, and as the commit QVDRIV_BENCH_BEFORE
# did (by default the one before items were followed to where they lead),
# built from its own sources beside this one.
#   bench/run.sh        QVDRIV_BENCH_DIR (default build/bench), QVDRIV_BENCH_RUNS (default 40),
#                       QVDRIV_BENCH_BEFORE (default 59a1430)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
if ! command -v hyperfine >/dev/null 2>&1; then
    [ "$(id -u)" = 0 ] || { echo "bench/run.sh: hyperfine is missing; run it as root to install it" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends hyperfine >/dev/null
fi
cd "$root"
dir=${QVDRIV_BENCH_DIR:-build/bench}
runs=${QVDRIV_BENCH_RUNS:-40}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

echo "Building ..." >&2
cmake -S bench -B "$dir/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$dir/win32" --target bench_programs >/dev/null
cmake -S bench -B "$dir/host" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$dir/host" >/dev/null
before=${QVDRIV_BENCH_BEFORE:-59a1430}
rm -rf "$dir/before-src"
mkdir -p "$dir/before-src"
git -C "$root" archive "$before" | tar -x -C "$dir/before-src"
cmake -S "$dir/before-src/bench" -B "$dir/before-win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$dir/before-src/cmake/mingw-i686.cmake" >/dev/null
cp bench/uninstall_cost.cpp bench/uninstall_cost.cmake bench/timing.h "$dir/before-src/bench/"
echo 'include(uninstall_cost.cmake)' >>"$dir/before-src/bench/CMakeLists.txt"
cmake -S "$dir/before-src/bench" -B "$dir/before-win32" >/dev/null
cmake --build "$dir/before-win32" --target protected_cost uninstall_cost >/dev/null

# The launch path under Wine: qvdriv.exe beside the stand-in product library,
# which logs each call, so the log shows that every run got as far as
# Quarvo_RunDLL: qvdriv.exe's calls with four zeros, rundll32's with its own
# window, instance and text. One server for the whole measurement, in a
# prefix of its own.
export WINEPREFIX="$dir/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY QUARVO_LOG
stop_server() { wineserver -k 2>/dev/null || true; }
trap stop_server EXIT INT TERM
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX ..." >&2
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
fi
wineserver -p60 2>/dev/null || true
run="$dir/run"
rm -rf "$run"
mkdir -p "$run"
cp "$dir/win32/qvdriv.exe" "$dir/win32/do_nothing.exe" "$dir/win32/same_imports.exe" \
    "$dir/win32/protected_cost.exe" "$dir/win32/double/full/quarvo.dll" "$run/"
cp "$dir/before-win32/protected_cost.exe" "$run/protected_cost_before.exe"
echo "Timing $runs runs of each under Wine ..." >&2
(cd "$run" && hyperfine -N --style none --warmup 5 --runs "$runs" --export-json "$dir/launch.json" \
    'wine ./qvdriv.exe' 'wine rundll32 quarvo.dll,Quarvo_RunDLL' \
    'wine ./do_nothing.exe' 'wine ./same_imports.exe' >/dev/null)
# What the uninstall pays for its protected folders: the program that works
# the set out (and checks 100 paths) against the same program doing nothing,
# from outside, and the same two steps timed inside the process.
echo "Timing the protected folders ..." >&2
(cd "$run" && hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$dir/protected.json" \
    'wine ./protected_cost.exe' 'wine ./protected_cost.exe set' 'wine ./protected_cost.exe check' \
    'wine ./protected_cost_before.exe set' 'wine ./protected_cost_before.exe check' >/dev/null)
# Inside the process, now and before taking turns, so that both see the
# same machine.
: >"$dir/protected_inside.txt"
: >"$dir/protected_inside_before.txt"
for i in $(seq 1 "$runs"); do
    (cd "$run" && wine ./protected_cost.exe check) >>"$dir/protected_inside.txt"
    (cd "$run" && wine ./protected_cost_before.exe check) >>"$dir/protected_inside_before.txt"
done
# The whole uninstall of a product whose listed folder holds 20,000 (with
# and without a link), 50,000 and 200,000 files, now and before taking turns: the record, the three program
# files and the folder made anew for each run, the pending list and the
# trash emptied after it. The Recycle Bin is the XDG trash of a HOME of the
# bench's own, beside the prefix, so that it takes the folder in one move.
echo "Timing the uninstall of a big folder ..." >&2
# Its two boxes need a display: an X server of the bench's own.
xvfb=$(python3 "$root/tests/support/wine_sandbox.py" xvfb)
stop_server() { wineserver -k 2>/dev/null || true; kill "${xvfb% *}" 2>/dev/null || true; }
# A box shown before the server takes clients fails at once, and the run
# with it: wait until it answers.
for i in $(seq 1 100); do
    DISPLAY="${xvfb#* }" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
# Wine's desktop comes up with the first program that needs a window, on
# that program's display, and rundll32 above had none: the server starts
# again, so that the desktop and the boxes are on the bench's X server.
wineserver -k
export DISPLAY="${xvfb#* }"
wineserver -p60
walk_home="$dir/walk-home"
trash="$walk_home/.local/share/Trash"
walk_runs=${QVDRIV_BENCH_WALK_RUNS:-3}
product="$WINEPREFIX/drive_c/qvdriv-bench/Tarnwick"
wine reg add 'HKCU\Software\Belmoria\Quarvo' /v InstallDir /d 'C:\qvdriv-bench\Tarnwick' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Belmoria\Quarvo' /v InstallFiles /d 'readme.txt;data' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Belmoria\Quarvo' /v InstallShortcut /d 'C:\qvdriv-bench\Tarnwick.lnk' /f >/dev/null 2>&1
cp "$dir/before-win32/uninstall_cost.exe" "$run/uninstall_cost_before.exe"
cp "$dir/win32/uninstall_cost.exe" "$run/"
: >"$dir/walk.txt"
# A first round of 100 files, not counted: the X server and Wine's desktop
# are up before the first timed run. A count with "+link" holds besides its
# files one link to a folder of the user's, so that it goes item by item
# (the program of 59a1430 moved it whole, the link with it).
mkdir -p "$walk_home/theirs"
# Until one uninstall of 100 files has gone through, the boxes may fail at
# once (Wine's desktop, started without a display by the runs above, takes
# a while to give way): warm-up rounds first, not counted.
for i in $(seq 1 30); do
    rm -rf "$product" "$trash"
    mkdir -p "$product/data" "$trash"
    for name in holmex.dll quarvo.dll qvdriv.exe readme.txt; do echo x >"$product/$name"; done
    (cd "$product/data" && seq -f "part%06g.dat" 1 100 | xargs touch)
    (cd "$run" && DISPLAY="${xvfb#* }" HOME="$walk_home" XDG_DATA_HOME="$walk_home/.local/share" \
        wine ./uninstall_cost.exe >/dev/null)
    wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
        /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
    [ -d "$product/data" ] || break
    sleep 1
done
# Each count is timed twice: with Wine's server and the programs where the
# machine puts them, and with all of them on one processor. Each file the
# uninstall opens is a round trip to Wine's server; where the server wakes
# on another processor, as it does here, a round trip costs several times
# more, and the second round shows what the uninstall costs where it is
# cheap.
walk_round() {
processors=$1
shift
for count in 100 20000 20000+link 50000 200000; do
    files=${count%+link}
    for i in $(seq 1 "$walk_runs"); do
        for program in uninstall_cost uninstall_cost_before; do
            rm -rf "$product" "$trash"
            mkdir -p "$product/data" "$trash"
            for name in holmex.dll quarvo.dll qvdriv.exe readme.txt; do echo x >"$product/$name"; done
            (cd "$product/data" && seq -f "part%06g.dat" 1 "$files" | xargs touch)
            [ "$files" = "$count" ] || ln -s "$walk_home/theirs" "$product/data/theirs"
            value=$(cd "$run" && DISPLAY="${xvfb#* }" HOME="$walk_home" XDG_DATA_HOME="$walk_home/.local/share" \
                "$@" wine "./$program.exe" | tr -d '\r')
            left=$(ls -A "$product/data" 2>/dev/null | grep -vx theirs | head -1 || true)
            if [ -n "$left" ] || [ ! -d "$walk_home/theirs" ]; then
                echo "bench/run.sh: $program left files of the folder of $count files; the run is not counted" >&2
            elif [ "$count" != 100 ]; then
                echo "$processors $program $count ${value#uninstall }" >>"$dir/walk.txt"
            fi
            wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
                /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
        done
    done
done
}
walk_round all
wineserver -k
taskset -c 0 wineserver -p60
walk_round one taskset -c 0
wineserver -k
rm -rf "$WINEPREFIX/drive_c/qvdriv-bench" "$walk_home"
launched=$(grep -c '^Quarvo_RunDLL 00000000 00000000 00000000 0$' "$run/quarvo.log" || true)
by_rundll=$(grep '^Quarvo_RunDLL' "$run/quarvo.log" | grep -vc ' 00000000 00000000 00000000 0$' || true)

echo "Counting instructions on the host ..." >&2
for mode in typical plain quoted; do
    "$dir/host/cmdline_count" "$mode" >"$dir/count.$mode.txt"
    valgrind --tool=callgrind --toggle-collect=measure --callgrind-out-file="$dir/callgrind.$mode" \
        "$dir/host/cmdline_count" "$mode" >/dev/null 2>"$dir/callgrind.$mode.log"
done

i686-w64-mingw32-objdump -p "$dir/win32/qvdriv.exe" >"$dir/qvdriv.objdump"
i686-w64-mingw32-objdump -h "$dir/win32/qvdriv.exe" >"$dir/qvdriv.sections"
python3 - "$dir" "$launched" "$by_rundll" "$before" <<'PY'
import json, os, re, sys
d, launched, by_rundll, before = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rows = []
size = os.path.getsize(f"{d}/win32/qvdriv.exe")
rows.append(("qvdriv.exe, file size", f"{size:,} bytes (do-nothing program: "
             f"{os.path.getsize(d + '/win32/do_nothing.exe'):,})"))
# Sections: what each holds, and what it takes in the file (sections start at
# multiples of the file alignment; .bss takes nothing). The headers are all
# that comes before the first section.
sections = []
for line in open(f"{d}/qvdriv.sections"):
    f = line.split()
    if len(f) >= 7 and f[0].isdigit():
        sections.append((f[1], int(f[2], 16), int(f[5], 16)))
in_file = sorted(off for _, _, off in sections if off)
def file_bytes(off):
    if not off:
        return 0
    later = [o for o in in_file if o > off]
    return (later[0] if later else size) - off
groups = [("code", (".text",)), ("data", (".data", ".rdata", ".bss")), ("imports", (".idata",)),
          ("resources", (".rsrc",)), ("relocations", (".reloc",))]
rows.append(("  headers", f"{in_file[0]:,} bytes in the file"))
for label, names in groups + [("other", tuple(n for n, _, _ in sections if n not in
                                              {m for _, g in groups for m in g}))]:
    held = [(n, s, o) for n, s, o in sections if n in names]
    if not held:
        continue
    parts = ", ".join(f"{n} {s:,}" for n, s, _ in held)
    rows.append((f"  {label}", f"{sum(file_bytes(o) for _, _, o in held):,} bytes in the file ({parts})"))
imports, dll = {}, None
for line in open(f"{d}/qvdriv.objdump"):
    m = re.match(r"\s*DLL Name: (\S+)", line)
    if m:
        dll = m.group(1); imports[dll] = []; continue
    m = re.match(r"\s+[0-9a-f]+\s+(\d+)\s+(\S+)\s*$", line)
    if dll and m:
        imports[dll].append(m.group(2))
    elif dll and not line.strip():
        dll = None
total = sum(len(f) for f in imports.values())
rows.append(("qvdriv.exe, imports", f"{len(imports)} DLLs, {total} functions"))
for name, functions in imports.items():
    rows.append((f"  {name} ({len(functions)})", ", ".join(functions)))
results = json.load(open(f"{d}/launch.json"))["results"]
t = {r["command"]: r for r in results}
q, n, s = t["wine ./qvdriv.exe"], t["wine ./do_nothing.exe"], t["wine ./same_imports.exe"]
r32 = t["wine rundll32 quarvo.dll,Quarvo_RunDLL"]
def ms(r): return f"{r['mean']*1000:.1f} ms ± {r['stddev']*1000:.1f} (median {r['median']*1000:.1f}, {len(r['times'])} runs)"
def ratio_of(a, b):
    ratio = a["mean"] / b["mean"]
    err = ratio * ((a["stddev"] / a["mean"]) ** 2 + (b["stddev"] / b["mean"]) ** 2) ** 0.5
    return f"{ratio:.2f} ± {err:.2f} (of medians {a['median']/b['median']:.2f})"
rows.append(("launch under Wine, qvdriv.exe + quarvo.dll", ms(q) + f", {launched} calls logged"))
rows.append(("launch under Wine, rundll32 quarvo.dll,Quarvo_RunDLL", ms(r32) + f", {by_rundll} calls logged"))
rows.append(("launch under Wine, do-nothing program", ms(n)))
rows.append(("  the same, importing qvdriv.exe's DLLs", ms(s)))
rows.append(("launch ratio qvdriv.exe / rundll32", ratio_of(q, r32)))
rows.append(("launch ratio qvdriv.exe / do-nothing", ratio_of(q, n)[:-1] +
             f"; qvdriv.exe / same imports {q['median']/s['median']:.2f})"))
p = {r["command"]: r for r in json.load(open(f"{d}/protected.json"))["results"]}
rows.append(("protected folders under Wine, program doing nothing", ms(p["wine ./protected_cost.exe"])))
rows.append(("  the same, working out the set", ms(p["wine ./protected_cost.exe set"])))
rows.append(("  the same, and checking 100 paths", ms(p["wine ./protected_cost.exe check"])))
rows.append((f"  as {before} did, working out the set", ms(p["wine ./protected_cost_before.exe set"])))
rows.append((f"  as {before} did, and checking 100 paths", ms(p["wine ./protected_cost_before.exe check"])))
def median(values):
    values = sorted(values)
    return values[len(values) // 2]
for name, label in (("protected_inside", "inside the process"), ("protected_inside_before", f"inside the process, as {before} did")):
    inside = {"set": [], "check": []}
    for line in open(f"{d}/{name}.txt"):
        step, value = line.split()
        inside[step].append(float(value))
    for step, what in (("set", "working out the set"), ("check", "checking 100 paths")):
        v = inside[step]
        rows.append((f"  {label}, {what}", f"median {median(v):.1f} ms ({len(v)} runs, {min(v):.1f} to {max(v):.1f})"))
walk, work = {}, {}
for line in open(f"{d}/walk.txt"):
    fields = line.split()
    processors, program, count, value = fields[:4]
    walk.setdefault((processors, program, count), []).append(float(value))
    if len(fields) == 6:
        work.setdefault((processors, program, count), []).append(float(fields[5]))
for processors, where in (("all", ""), ("one", ", on one processor")):
    for count in sorted({c for _, _, c in walk}, key=lambda c: (int(c.split("+")[0]), c)):
        now_key, old_key = (processors, "uninstall_cost", count), (processors, "uninstall_cost_before", count)
        if now_key not in walk or old_key not in walk:
            continue
        now, old = median(walk[now_key]), median(walk[old_key])
        files = int(count.split("+")[0])
        what = f"{files:,} files and a link to a folder" if count.endswith("+link") else f"{files:,} files"
        rows.append((f"uninstall of a listed folder of {what}{where}",
                     f"median {now:.0f} ms against {old:.0f} ms as {before} did, "
                     f"ratio {now / old:.2f} ({len(walk[now_key])} runs each)"))
        if now_key in work and old_key in work:
            now, old = median(work[now_key]), median(work[old_key])
            rows.append(("  from the Yes's box gone to the closing message", f"median {now:.0f} ms against {old:.0f} ms, "
                         f"ratio {now / max(old, 0.1):.1f}"))
labels = {"typical": "typical line", "plain": "longest line, plain", "quoted": "longest line, all quotes"}
for mode, label in labels.items():
    shape = open(f"{d}/count.{mode}.txt").read().strip()
    ir = next(int(l.split()[1]) for l in open(f"{d}/callgrind.{mode}") if l.startswith("summary:"))
    rows.append((f"copy+split+parse, {label}", f"{ir:,} instructions ({shape})"))
w = max(len(r[0]) for r in rows)
print(f"{'measure':<{w}}  value")
print(f"{'-' * w}  {'-' * 5}")
for k, v in rows:
    print(f"{k:<{w}}  {v}")
PY
