#!/usr/bin/env python3
"""Runs qvdriv.exe from the sample installation in the project's Wine prefix.

Called by tools/run.sh, which builds the program:
    run-sample.py [--answer yes|no|cancel|escape|return] [--] [arguments...]

It works through the Wine sandbox of the end-to-end tests
(tests/support/wine_sandbox.py), on the project's persistent prefix
(build/wineprefix, made when there is none yet) with the user's own HOME,
trash and display. It lays the sample installation with the sample installer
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
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from wine_sandbox import WineSandbox, answer_boxes, box_text  # noqa: E402

BUILD = os.path.join(ROOT, "build")
PREFIX = os.path.join(BUILD, "wineprefix")
SHOTS = os.path.join(BUILD, "run-shots")

CAPTION = "Quarvo Uninstall"
INSTALL_DIR = "C:\\Program Files\\Tarnwick"
SETUP = os.path.join(BUILD, "win32", "tarnwick-setup.exe")
# What the record lists (the data folder whole), and the files laid.
LISTED = ["readme.txt", "tarnwick.ini", "data"]
LAID = ["readme.txt", "tarnwick.ini", "data\\tables.dat"]
PROGRAM_FILES = ["holmex.dll", "quarvo.dll", "qvdriv.exe"]
RECORD_KEY = "HKEY_CURRENT_USER\\Software\\Belmoria\\Quarvo"
UNINSTALL_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick"
# Only qvdriv.exe goes into this Wine desktop window, and only on a run's own
# X server: on a real desktop its boxes are ordinary windows.
DESKTOP_KEY = "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\qvdriv.exe\\Explorer"
DESKTOP_NAME, DESKTOP_SIZE = "qvdriv-run", (640, 200)

# The confirmation's answers, as keys; Cancel is the third button.
ANSWERS = {"yes": "y", "no": "n", "cancel": "Tab Tab space", "escape": "Escape", "return": "Return"}
BOX_WAIT = 60  # seconds without a new box before a run on Xvfb is given up


def without_dos_device(path):
    return path.removeprefix("\\??\\")


def wininit_lines(sandbox):
    """The lines of the restart file, and the indexes of those in [Rename]."""
    path = sandbox.restart_file()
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
    record = record.replace("\\\r\n", "").replace("\r\n", "\n")
    m = re.search(r'^"' + name + r'"="((?:[^"\\]|\\.)*)"$', record, re.M)
    return re.sub(r"\\(.)", r"\1", m.group(1)) if m else ""


SHORTCUT = []  # the shortcut's path, as the install record names it


def in_sample(path):
    folder = INSTALL_DIR.lower() + "\\"
    return path.lower().startswith(folder) or path.lower() in (s.lower() for s in SHORTCUT)


def lay_sample(sandbox):
    """Runs the sample installer when any part of the installation is
    missing, or when the build's program or library differs from the
    installed one."""
    install = sandbox.unix(INSTALL_DIR)
    program_files = [n for n in PROGRAM_FILES if os.path.exists(os.path.join(install, n))]
    # The first Wine program of a session is Wine's start of Windows: it
    # carries out what an earlier uninstall left pending, so it runs before
    # anything is looked at.
    record = sandbox.exported(RECORD_KEY)
    deleted = [n for n in program_files if not os.path.exists(os.path.join(install, n))]
    if deleted:
        print("Wine's start of the prefix was its restart: it deleted " + ", ".join(deleted)
              + ", as the last uninstall had scheduled.")
    shortcut = record_value(record, "InstallShortcut")
    missing = [name for name in PROGRAM_FILES + LAID
               if not os.path.exists(sandbox.unix(INSTALL_DIR + "\\" + name))]
    if not shortcut or not os.path.exists(sandbox.unix(shortcut)):
        missing.append("the Start Menu shortcut")
    if not record_value(record, "InstallDir") or not record_value(record, "InstallFiles"):
        missing.append("the install record")
    if "UninstallString" not in sandbox.exported(UNINSTALL_KEY):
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
    if sandbox.run("wine", SETUP, "/S")[0] != 0:
        sys.exit("The sample installer failed.")
    SHORTCUT.append(record_value(sandbox.exported(RECORD_KEY), "InstallShortcut"))

    # A fresh installation must not vanish at the next restart: drop what an
    # earlier uninstall scheduled in the sample's folder.
    pairs = sandbox.pending_deletions()
    kept = [(s, t) for s, t in pairs if not (in_sample(without_dos_device(s)) and not t)]
    if kept != pairs:
        sandbox.set_pending_deletions(kept)
    lines, rename = wininit_lines(sandbox)
    ours = [i for i in rename if lines[i].split("=", 1)[0].strip().upper() == "NUL"
            and names_sample_file(lines[i].split("=", 1)[1].strip())]
    if ours:
        with open(sandbox.restart_file(), "w", encoding="latin-1", newline="") as f:
            f.write("".join(line for i, line in enumerate(lines) if i not in ours))
    if kept != pairs or ours:
        print("  (and dropped the sample's deletions at restart left by an earlier uninstall)")


def names_sample_file(path):
    """Whether a line of the restart file names a file of the sample: the
    Windows 95 road may write it with 8.3 names, and the folder's own name
    needs no alias."""
    return in_sample(path) or "\\TARNWICK\\" in path.upper()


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
            text = box_text(line)
            if text is not None:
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


def start_program(sandbox, args, env):
    proc = subprocess.Popen(["wine", "qvdriv.exe", *args], cwd=sandbox.unix(INSTALL_DIR), env=env,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    STARTED.append(proc)
    return proc


def run_on_display(sandbox, args, env):
    print("Answer the boxes on your display.", flush=True)
    proc = start_program(sandbox, args, env)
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


def run_on_xvfb(sandbox, args, env, answer):
    keys = ANSWERS[answer]
    os.makedirs(SHOTS, exist_ok=True)
    for name in os.listdir(SHOTS):
        if name.endswith(".png"):
            os.remove(os.path.join(SHOTS, name))
    print(f"Running on an X server of its own: a confirmation is answered {answer}, a closing message OK,\n"
          f"and each box is photographed into {os.path.relpath(SHOTS, ROOT)}/.", flush=True)
    proc = start_program(sandbox, args, env)
    texts = BoxTexts(proc.stderr, echo=False)

    def photograph(window, boxes):
        time.sleep(0.5)  # till it is drawn
        shot = os.path.join(SHOTS, f"box-{boxes}.png")
        screenshot(env, shot)
        box_keys = keys if boxes == 1 else "Return"
        print(f'Box "{xdotool(env, "getwindowname", window).strip()}": {texts.text(boxes)}\n'
              f"  screenshot {os.path.relpath(shot, ROOT)}; answered with {box_keys}", flush=True)
        return box_keys

    answer_boxes(proc, env, CAPTION, [], wait=BOX_WAIT, on_box=photograph)
    if proc.poll() is None:
        shot = os.path.join(SHOTS, "stuck.png")
        screenshot(env, shot)
        print(f"qvdriv.exe did not end; it is stopped (screen in {os.path.relpath(shot, ROOT)})")
        proc.kill()
    status = proc.wait()
    texts.thread.join()
    return status


def display_works(env):
    if not env.get("DISPLAY"):
        return False
    return subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True).returncode == 0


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


def report(sandbox, status, log, before, present):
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

    after = sandbox.trash_entries()
    moved = sorted(sandbox.c_path(path) for name, (mtime, path) in after.items()
                   if before.get(name, (None,))[0] != mtime and in_sample(sandbox.c_path(path)))
    print(f"Moved to the trash ({sandbox.trash}) by this run:" if moved else "Nothing was moved to the trash.")
    for path in moved:
        print("  " + path)
    gone = [p for p in present if not os.path.exists(sandbox.unix(p)) and p not in moved]
    if gone:
        print("Deleted for good (Wine could not put them in the trash):")
        for path in gone:
            print("  " + path)

    pending = [(without_dos_device(s), without_dos_device(t), "registry") for s, t in sandbox.pending_deletions()]
    lines, rename = wininit_lines(sandbox)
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


def copy_wine_fonts(sandbox):
    """Debian's Wine does not load the fonts of its own data folder
    (fonts-wine): the prefix gets them in its Fonts folder, so Marlett draws
    the close button and Tahoma the boxes' text, as on Windows."""
    fonts = os.path.join(sandbox.drive_c, "windows", "Fonts")
    folder = "/usr/share/wine/fonts"
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".ttf") and not os.path.exists(os.path.join(fonts, name)):
            shutil.copy(os.path.join(folder, name), fonts)


def main():
    answer, args = parse(sys.argv[1:])
    # No Linux menu entries for the shortcut that the sample installer makes.
    sandbox = WineSandbox("run", "winemenubuilder.exe=d", prefix=PREFIX)
    try:
        copy_wine_fonts(sandbox)
        run(sandbox, answer, args)
    finally:
        sandbox.close()


def run(sandbox, answer, args):
    lay_sample(sandbox)
    log = os.path.join(sandbox.unix(INSTALL_DIR), "quarvo.log")
    if os.path.exists(log):
        os.remove(log)
    before = sandbox.trash_entries()
    present = [p for p in [INSTALL_DIR + "\\" + n for n in LISTED] + SHORTCUT if os.path.exists(sandbox.unix(p))]

    on_display = answer is None and display_works(sandbox.env)
    if on_display:
        sandbox.regedit(f"[-{DESKTOP_KEY}]\n")
    else:
        sandbox.use_own_display()
        width, height = DESKTOP_SIZE
        sandbox.regedit(f'[{DESKTOP_KEY}]\n"Desktop"="{DESKTOP_NAME}"\n\n'
                        f'[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"{DESKTOP_NAME}"="{width}x{height}"\n')
    env = dict(sandbox.env, WINEDEBUG="-all,trace+msgbox")
    try:
        if on_display:
            status = run_on_display(sandbox, args, env)
        else:
            status = run_on_xvfb(sandbox, args, env, answer or "yes")
        report(sandbox, status, log, before, present)
    finally:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
        if sandbox.xvfb:
            # The program's Wine desktop lives on this X server: let it end first.
            deadline = time.time() + 10
            while time.time() < deadline and xdotool(env, "search", "--name", f"^{DESKTOP_NAME} - "):
                time.sleep(0.1)


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        # The reader of our output went away (tools/run.sh ... | head).
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
