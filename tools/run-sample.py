#!/usr/bin/env python3
"""Runs qvdriv.exe from the sample installation in the project's Wine prefix.

Called by tools/run.sh, which builds the program and makes the prefix:
    run-sample.py [--answer yes|no|cancel|escape|return] [--] [arguments...]

It lays the sample installation with the sample installer
(build/win32/tarnwick-setup.exe, from examples/installer/tarnwick.nsi), run
silently: the install folder with the program files and the listed files, the
Start Menu shortcut, the install record and the Add/Remove Programs entry. It
then runs qvdriv.exe from the install folder with the arguments given, and
says what the product library logged, what this run moved to the trash and
what is pending deletion at the prefix's next restart.

With a display the user answers the boxes. Without one, or with --answer, the
program runs on an X server of its own (Xvfb), in a Wine desktop window so the
boxes have title bars; the run answers the confirmation as asked (Yes when not
told), the closing message with OK, and saves a screenshot of every box in
build/run-shots/.
"""

import filecmp
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
PREFIX = os.environ["WINEPREFIX"]
DRIVE_C = os.path.join(PREFIX, "drive_c")
SHOTS = os.path.join(BUILD, "run-shots")

CAPTION = "Quarvo Uninstall"
INSTALL_DIR = "C:\\Program Files\\Tarnwick"
SETUP = os.path.join(BUILD, "win32", "tarnwick-setup.exe")
LISTED = ["readme.txt", "tarnwick.ini", "data\\tables.dat"]
PROGRAM_FILES = ["holmex.dll", "quarvo.dll", "qvdriv.exe"]
RECORD_KEY = "HKEY_CURRENT_USER\\Software\\Belmoria\\Quarvo"
UNINSTALL_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick"
SESSION_MANAGER = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager"
# Only qvdriv.exe goes into this Wine desktop window, and only on a run's own
# X server: on a real desktop its boxes are ordinary windows.
DESKTOP_KEY = "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\qvdriv.exe\\Explorer"
DESKTOP_NAME, DESKTOP_SIZE = "qvdriv-run", (640, 200)

# The confirmation's answers, as keys; Cancel is the third button.
ANSWERS = {"yes": "y", "no": "n", "cancel": "Tab Tab space", "escape": "Escape", "return": "Return"}
BOX_WAIT = 60  # seconds without a new box before a run on Xvfb is given up


def unix(path):
    """The prefix's Unix path of a C: path."""
    assert path[:3].upper() == "C:\\"
    return os.path.join(DRIVE_C, *path[3:].split("\\"))


def windows(path):
    """The C: path of a Unix path inside the prefix, else the Unix path."""
    real, drive = os.path.realpath(path), os.path.realpath(DRIVE_C)
    if real.startswith(drive + os.sep):
        return "C:\\" + os.path.relpath(real, drive).replace(os.sep, "\\")
    return path


def z_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, env=None, **kw):
    return subprocess.run(["wine", *args], env=env or os.environ, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kw)


def regedit(text):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sample.reg")
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write("REGEDIT4\n\n" + text)
        wine("regedit", "/S", z_path(path), check=True)


def reg_string(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def exported(key):
    """The key as `reg export` writes it, or "" when it does not exist."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "export.reg")
        wine("reg", "export", key, z_path(path), "/y")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-16").replace("\\\r\n", "").replace("\r\n", "\n")


def pending_renames():
    """PendingFileRenameOperations as (source, target) pairs; an empty target
    is a deletion."""
    for line in exported(SESSION_MANAGER).split("\n"):
        if line.startswith('"PendingFileRenameOperations"=hex(7):'):
            data = bytes(int(b, 16) for b in line.split(":", 1)[1].split(",") if b.strip())
            names = data.decode("utf-16-le").split("\0")
            while names and names[-1] == "":
                names.pop()
            names += [""] * (len(names) % 2)
            return [(s.removeprefix("\\??\\"), t.removeprefix("\\??\\")) for s, t in zip(names[0::2], names[1::2])]
    return []


def pending_value(pairs):
    """A .reg line that sets PendingFileRenameOperations to the pairs."""
    if not pairs:
        return '"PendingFileRenameOperations"=-\n'
    text = "".join("\\??\\" + s + "\0" + ("\\??\\" + t if t else "") + "\0" for s, t in pairs) + "\0"
    return '"PendingFileRenameOperations"=hex(7):' + ",".join(f"{b:02x}" for b in text.encode("utf-16-le")) + "\n"


def wininit_path():
    """The restart file; Windows names are case-blind, so Wine may have made
    it as WININIT.INI."""
    folder = os.path.join(DRIVE_C, "windows")
    return next((os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.lower() == "wininit.ini"),
                None)


def wininit_lines():
    """The lines of the restart file, and the indexes of those in [Rename]."""
    path = wininit_path()
    if not path:
        return [], []
    with open(path, encoding="latin-1", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    rename, section = [], None
    for i, line in enumerate(lines):
        text = line.strip()
        if text.startswith("["):
            section = text.strip("[]").strip().lower()
        elif section == "rename" and "=" in text:
            rename.append(i)
    return lines, rename


def record_value(record, name):
    """A value of the exported install record, or "" when it is missing."""
    m = re.search(r'^"' + name + r'"="((?:[^"\\]|\\.)*)"$', record, re.M)
    return re.sub(r"\\(.)", r"\1", m.group(1)) if m else ""


SHORTCUT = []  # the shortcut's path, as the install record names it


def in_sample(path):
    folder = INSTALL_DIR.lower() + "\\"
    return path.lower().startswith(folder) or path.lower() in (s.lower() for s in SHORTCUT)


def lay_sample():
    """Runs the sample installer when any part of the installation is
    missing, or when the build's program or library differs from the
    installed one."""
    install = unix(INSTALL_DIR)
    program_files = [n for n in PROGRAM_FILES if os.path.exists(os.path.join(install, n))]
    # The first Wine program of a session is Wine's start of Windows: it
    # carries out what an earlier uninstall left pending, so it runs before
    # anything is looked at.
    record = exported(RECORD_KEY)
    deleted = [n for n in program_files if not os.path.exists(os.path.join(install, n))]
    if deleted:
        print("Wine's start of the prefix was its restart: it deleted " + ", ".join(deleted)
              + ", as the last uninstall had scheduled.")
    shortcut = record_value(record, "InstallShortcut")
    missing = [name for name in PROGRAM_FILES + LISTED if not os.path.exists(unix(INSTALL_DIR + "\\" + name))]
    if not shortcut or not os.path.exists(unix(shortcut)):
        missing.append("the Start Menu shortcut")
    if not record_value(record, "InstallDir") or not record_value(record, "InstallFiles"):
        missing.append("the install record")
    if "UninstallString" not in exported(UNINSTALL_KEY):
        missing.append("the Add/Remove Programs entry")
    built = {"qvdriv.exe": os.path.join(BUILD, "win32", "qvdriv.exe"),
             "quarvo.dll": os.path.join(BUILD, "win32", "double", "full", "quarvo.dll")}
    changed = [name for name, path in built.items()
               if name not in missing and not filecmp.cmp(path, os.path.join(install, name), shallow=False)]
    if not missing and not changed:
        SHORTCUT.append(shortcut)
        return
    if not os.path.isdir(install):
        print(f"Laying the sample installation with {os.path.relpath(SETUP, ROOT)} /S ...")
    elif missing:
        print(f"Laying the sample installation again with {os.path.relpath(SETUP, ROOT)} /S; missing: "
              + ", ".join(missing))
    else:
        print(f"Laying the sample installation again with {os.path.relpath(SETUP, ROOT)} /S, "
              "as the build's " + " and ".join(changed) + " differ from the installed ones")
    if wine(SETUP, "/S").returncode != 0:
        sys.exit("The sample installer failed.")
    SHORTCUT.append(record_value(exported(RECORD_KEY), "InstallShortcut"))

    # A fresh installation must not vanish at the next restart: drop what an
    # earlier uninstall scheduled in the sample's folder.
    pairs = pending_renames()
    kept = [(s, t) for s, t in pairs if not (in_sample(s) and not t)]
    if kept != pairs:
        regedit(f"[{SESSION_MANAGER}]\n" + pending_value(kept))
    lines, rename = wininit_lines()
    ours = [i for i in rename if lines[i].split("=", 1)[0].strip().upper() == "NUL"
            and names_sample_file(lines[i].split("=", 1)[1].strip())]
    if ours:
        with open(wininit_path(), "w", encoding="latin-1", newline="") as f:
            f.write("".join(line for i, line in enumerate(lines) if i not in ours))
    if kept != pairs or ours:
        print("  (and dropped the sample's deletions at restart left by an earlier uninstall)")


def names_sample_file(path):
    """Whether a line of the restart file names a file of the sample: the
    Windows 95 road may write it with 8.3 names, and the folder's own name
    needs no alias."""
    return in_sample(path) or "\\TARNWICK\\" in path.upper()


def trash_folder():
    """Where Wine puts what goes to the Recycle Bin: the XDG trash."""
    data = os.environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "Trash")


def trash_entries(trash):
    """{info file name: (mtime, original path)} of the trash."""
    info = os.path.join(trash, "info")
    entries = {}
    for name in os.listdir(info) if os.path.isdir(info) else []:
        path = os.path.join(info, name)
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                original = next((line[5:].strip() for line in f if line.startswith("Path=")), "")
            entries[name] = (os.stat(path).st_mtime_ns, urllib.parse.unquote(original))
        except OSError:
            pass
    return entries


class BoxTexts:
    """Reads the program's standard error: Wine's msgbox trace gives each box's
    text; the program's own lines are passed on."""

    TRACE = re.compile(r"^[0-9a-f]{4}:(trace|err|fixme|warn):")

    def __init__(self, stream, echo):
        self.texts, self.echo = [], echo
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in stream:
            if "MSGBOX_OnInit" in line and 'L"' in line:
                text = line.split('L"', 1)[1].rsplit('"', 1)[0].replace("\\\\", "\\")
                self.texts.append(text)
                if self.echo:
                    print(f"Box: {text}", flush=True)
            elif not self.TRACE.match(line):
                sys.stderr.write(line)
                sys.stderr.flush()

    def text(self, n, wait=2.0):
        deadline = time.time() + wait
        while len(self.texts) < n and time.time() < deadline:
            time.sleep(0.05)
        return self.texts[n - 1] if len(self.texts) >= n else "?"


STARTED = []  # the program's process, ended on the way out if still running


def start_program(args, env):
    proc = subprocess.Popen(["wine", "qvdriv.exe", *args], cwd=unix(INSTALL_DIR), env=env,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    STARTED.append(proc)
    return proc


def run_on_display(args, env):
    print("Answer the boxes on your display.", flush=True)
    proc = start_program(args, env)
    texts = BoxTexts(proc.stderr, echo=True)
    status = proc.wait()
    texts.thread.join()
    return status


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout


def xwd_to_png(data, path, width, height):
    """Writes the top left width x height pixels of an xwd dump of a true
    colour screen as a PNG, so that no image tool is needed."""
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, depth = fields[0], fields[2], fields[3]
    big_endian, bits, line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    full_width, full_height = fields[4], fields[5]
    if pixmap_format != 2 or bits not in (24, 32) or depth < 24:
        raise ValueError(f"xwd: pixmap format {pixmap_format}, {bits} bits per pixel, depth {depth}")
    width, height = min(width, full_width), min(height, full_height)
    pixels = data[header_size + 12 * ncolors:]
    step = bits // 8
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = bytearray()
    for y in range(height):
        row = pixels[y * line:y * line + width * step]
        rows.append(0)
        for x in range(0, len(row), step):
            value = int.from_bytes(row[x:x + step], "big" if big_endian else "little")
            rows += bytes((value & m) >> s for m, s in zip(masks, shifts))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def screenshot(env, path):
    xwd = subprocess.run(["xwd", "-root", "-display", env["DISPLAY"]], capture_output=True, check=True)
    xwd_to_png(xwd.stdout, path, *DESKTOP_SIZE)


def run_on_xvfb(args, env, answer):
    keys = ANSWERS[answer]
    os.makedirs(SHOTS, exist_ok=True)
    for name in os.listdir(SHOTS):
        if name.endswith(".png"):
            os.remove(os.path.join(SHOTS, name))
    print(f"Running on an X server of its own: a confirmation is answered {answer}, a closing message OK,\n"
          f"and each box is photographed into {os.path.relpath(SHOTS, ROOT)}/.", flush=True)
    proc = start_program(args, env)
    texts = BoxTexts(proc.stderr, echo=False)
    seen, boxes = set(), 0
    deadline = time.time() + BOX_WAIT
    while proc.poll() is None and time.time() < deadline:
        found = [w for w in xdotool(env, "search", "--onlyvisible", "--name", f"^{CAPTION}$").split()
                 if w not in seen]
        if not found:
            time.sleep(0.1)
            continue
        window = found[0]
        seen.add(window)
        boxes += 1
        time.sleep(0.3)  # let the box take its keyboard focus first
        xdotool(env, "windowfocus", "--sync", window)
        time.sleep(0.5)  # till it is drawn
        shot = os.path.join(SHOTS, f"box-{boxes}.png")
        screenshot(env, shot)
        box_keys = keys if boxes == 1 else "Return"
        print(f'Box "{xdotool(env, "getwindowname", window).strip()}": {texts.text(boxes)}\n'
              f"  screenshot {os.path.relpath(shot, ROOT)}; answered with {box_keys}", flush=True)
        xdotool(env, "key", *box_keys.split())
        deadline = time.time() + BOX_WAIT
    if proc.poll() is None:
        shot = os.path.join(SHOTS, "stuck.png")
        screenshot(env, shot)
        print(f"qvdriv.exe did not end; it is stopped (screen in {os.path.relpath(shot, ROOT)})")
        proc.kill()
    status = proc.wait()
    texts.thread.join()
    return status


def start_xvfb():
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return xvfb, ":" + xvfb.stdout.readline().decode().strip()


def display_works():
    if not os.environ.get("DISPLAY"):
        return False
    return subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0


def parse(argv):
    answer, i = None, 0
    usage = "usage: tools/run.sh [--answer yes|no|cancel|escape|return] [--] [arguments...]"
    while i < len(argv):
        word = argv[i]
        if word == "--":
            i += 1
            break
        if word == "--answer" or word.startswith("--answer="):
            if word == "--answer":
                i += 1
                answer = argv[i] if i < len(argv) else ""
            else:
                answer = word.split("=", 1)[1]
            if answer.lower() not in ANSWERS:
                print(usage, file=sys.stderr)
                sys.exit(2)
            answer = answer.lower()
            i += 1
            continue
        break
    args = argv[i:]
    if any(a == "--answer" or a.startswith("--answer=") for a in args):
        print("Note: --answer after the program's arguments goes to qvdriv.exe; put it first.")
    return answer, args


def report(status, log, trash, before, present):
    print(f"qvdriv.exe exited with status {status}")
    if os.path.exists(log):
        with open(log, errors="replace") as f:
            calls = f.read().splitlines()
        print("The product library logged:")
        for line in calls:
            print("  " + line)
        if any(line.startswith("Quarvo_RunDLL") for line in calls):
            print("The product library's run entry Quarvo_RunDLL was called.")
        if "DllUnregisterServer" in calls:
            print("The product library unregistered itself (DllUnregisterServer).")
    else:
        print("The product library was not loaded.")

    after = trash_entries(trash)
    moved = sorted(windows(path) for name, (mtime, path) in after.items()
                   if before.get(name, (None,))[0] != mtime and in_sample(windows(path)))
    print(f"Moved to the trash ({trash}) by this run:" if moved else "Nothing was moved to the trash.")
    for path in moved:
        print("  " + path)
    gone = [p for p in present if not os.path.exists(unix(p)) and p not in moved]
    if gone:
        print("Deleted for good (Wine could not put them in the trash):")
        for path in gone:
            print("  " + path)

    pending = [(s, t, "registry") for s, t in pending_renames()]
    lines, rename = wininit_lines()
    for i in rename:
        key, value = (part.strip() for part in lines[i].split("=", 1))
        pending.append((value, "" if key.upper() == "NUL" else key, "wininit.ini"))
    if not pending:
        print("Nothing is pending deletion at restart.")
        return
    print("Pending at the prefix's next restart (WINEPREFIX=build/wineprefix wineboot -r, or the next\n"
          "start of Wine in it once its wineserver has ended, as the next tools/run.sh does):")
    for source, target, where in pending:
        action = f"renamed to {target}" if target else "deleted"
        print(f"  {source} {action} ({'PendingFileRenameOperations' if where == 'registry' else where})")


def main():
    answer, args = parse(sys.argv[1:])
    lay_sample()
    install = unix(INSTALL_DIR)
    log = os.path.join(install, "quarvo.log")
    if os.path.exists(log):
        os.remove(log)
    trash = trash_folder()
    # Without this folder Wine deletes for good what should go to the trash.
    try:
        os.makedirs(os.path.dirname(trash), exist_ok=True)
    except OSError:
        pass
    before = trash_entries(trash)
    present = [p for p in [INSTALL_DIR + "\\" + n for n in LISTED] + SHORTCUT if os.path.exists(unix(p))]

    env = dict(os.environ, WINEDEBUG="-all,trace+msgbox")
    xvfb = None
    on_display = answer is None and display_works()
    try:
        if on_display:
            regedit(f"[-{DESKTOP_KEY}]\n")
            status = run_on_display(args, env)
        else:
            xvfb, env["DISPLAY"] = start_xvfb()
            width, height = DESKTOP_SIZE
            regedit(f'[{DESKTOP_KEY}]\n"Desktop"="{DESKTOP_NAME}"\n\n'
                    f'[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"{DESKTOP_NAME}"="{width}x{height}"\n')
            status = run_on_xvfb(args, env, answer or "yes")
        report(status, log, trash, before, present)
    finally:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
        if xvfb:
            # The program's Wine desktop lives on this X server: let it end first.
            deadline = time.time() + 10
            while time.time() < deadline and xdotool(env, "search", "--name", f"^{DESKTOP_NAME} - "):
                time.sleep(0.1)
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        # The reader of our output went away (tools/run.sh ... | head).
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
