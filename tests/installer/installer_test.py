#!/usr/bin/env python3
"""The sample installer and the clients that Windows users go through.

The installer built from examples/installer/tarnwick.nsi is run silently
(/S); then the product is started through its Start Menu shortcut by Wine's
shell (wine start), and uninstalled through Wine's own Add/Remove Programs
(wine uninstaller --remove), whose boxes are answered with key presses. Each
outcome is read where it lands: the product library's log, the trash of the
run's HOME (Wine's Recycle Bin), the pending deletions or the restart file,
and what a real restart (wineboot -r) leaves.

Usage: installer_test.py SETUP_EXE [unittest args]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_sandbox import SESSION_MANAGER, WineSandbox, answer_boxes, box_texts, is_short_form  # noqa: E402

CAPTION = "Quarvo Uninstall"
CONFIRM_TEXT = "Are you sure you want to uninstall Tarnwick ?"
CLOSING_END = " will be deleted when you reboot Windows."
INSTALL_DIR = "C:\\Program Files\\Tarnwick"
# What the record lists, and the files laid besides the program files.
LISTED = ["readme.txt", "tarnwick.ini", "data"]
LAID = ["readme.txt", "tarnwick.ini", "data\\tables.dat"]
PROGRAM_FILES = ["holmex.dll", "quarvo.dll", "qvdriv.exe"]
ENTRY = "Tarnwick"
RECORD_KEY = r"HKEY_CURRENT_USER\Software\Belmoria\Quarvo"
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + ENTRY
APP_DEFAULTS = r"HKEY_CURRENT_USER\Software\Wine\AppDefaults\qvdriv.exe"

SETUP = os.path.abspath(sys.argv[1])


class Sandbox(WineSandbox):
    """The run's Wine sandbox, with the registry reads the installer's
    outcomes need."""

    def __init__(self):
        # No Linux menu entries for the shortcut the installer makes.
        super().__init__("installer", "winemenubuilder.exe=d")

    def values(self, key):
        """{name: (type, data)} of a key as `reg query` prints it."""
        status, out = self.run("wine", "reg", "query", key)
        found = {}
        for line in out.splitlines():
            m = re.match(r"^    (\S+)    (REG_\w+)    ?(.*)$", line)
            if m:
                found[m.group(1)] = (m.group(2), m.group(3))
        return found if status == 0 else None


class Installed(unittest.TestCase):
    sandbox = None

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    # Where the last install laid the shortcut, which setUp takes away too.
    laid_shortcut = None

    def setUp(self):
        """A fresh silent install, with nothing left of an earlier test."""
        s = self.sandbox
        for path in (s.unix(INSTALL_DIR), s.trash):
            shutil.rmtree(path, ignore_errors=True)
        # A link that a test put in the shortcut's place outlives the
        # install, and the next uninstall's plan would never take it.
        if self.laid_shortcut and os.path.lexists(s.unix(self.laid_shortcut)):
            os.remove(s.unix(self.laid_shortcut))
        for name in ("wininit.ini", "wininit.bak"):
            if s.restart_file(name):
                os.remove(s.restart_file(name))
        os.makedirs(os.path.join(s.trash, "files"))
        os.makedirs(os.path.join(s.trash, "info"))
        s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n\n[-{APP_DEFAULTS}]\n\n"
                  f'[{SESSION_MANAGER}]\n"PendingFileRenameOperations"=-\n')
        status, out = s.run("wine", SETUP, "/S")
        self.assertEqual(status, 0, out)
        record = s.values(RECORD_KEY) or {}
        self.shortcut = record.get("InstallShortcut", ("", ""))[1]
        type(self).laid_shortcut = self.shortcut
        self.log = os.path.join(s.unix(INSTALL_DIR), "quarvo.log")

    def installed(self, name):
        return self.sandbox.unix(INSTALL_DIR + "\\" + name)

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    # What the installer leaves.

    def test_silent_install_lays_the_product_the_record_and_the_entry(self):
        s = self.sandbox
        for name in PROGRAM_FILES + LAID:
            self.assertTrue(os.path.isfile(self.installed(name)), name)
        self.assertEqual(s.values(RECORD_KEY), {
            "InstallDir": ("REG_SZ", INSTALL_DIR),
            "InstallFiles": ("REG_SZ", ";".join(LISTED)),
            "InstallShortcut": ("REG_SZ", self.shortcut),
        })
        self.assertRegex(self.shortcut, r"^C:\\.*\\Start Menu\\Programs\\Tarnwick\.lnk$")
        self.assertTrue(os.path.isfile(s.unix(self.shortcut)))

        entry = s.values(UNINSTALL_KEY)
        self.assertEqual(entry["UninstallString"], ("REG_SZ", f'"{INSTALL_DIR}\\qvdriv.exe" /Uninstall'))
        self.assertEqual(entry["DisplayName"], ("REG_SZ", "Tarnwick"))
        status, out = s.run("wine", "uninstaller", "--list")
        self.assertIn(f"{ENTRY}|||Tarnwick", out.splitlines())

    def test_install_folder_must_leave_room_for_the_longest_listed_name(self):
        # C:\ and parts of at most 200 characters, 243 or 244 in all.
        for length, laid in ((243, True), (244, False)):
            with self.subTest(length=length):
                rest = length - 3 - 41
                folder = "C:\\" + "f" * 40 + "\\" + "g" * rest
                self.assertEqual(len(folder), length)
                status, out = self.sandbox.run("wine", SETUP, "/S", "/D=" + folder)
                self.assertEqual(status, 0 if laid else 2, out)
                listed = self.sandbox.unix(folder + "\\data\\tables.dat")
                self.assertEqual(os.path.exists(listed), laid)
                shutil.rmtree(self.sandbox.unix("C:\\" + "f" * 40), ignore_errors=True)

    def test_install_folder_is_taken_in_its_full_form(self):
        # The record names the folder as Windows resolves '.' and '..', so
        # that the uninstall takes it: here C:\Tarnwick.
        s = self.sandbox
        for given, full in (("C:\\Apps\\.\\Tarnwick", "C:\\Apps\\Tarnwick"),
                            ("C:\\Apps\\..\\Tarnwick", "C:\\Tarnwick")):
            with self.subTest(given=given):
                status, out = s.run("wine", SETUP, "/S", "/D=" + given)
                self.assertEqual(status, 0, out)
                self.assertEqual(s.values(RECORD_KEY)["InstallDir"], ("REG_SZ", full))
                self.assertEqual(s.values(UNINSTALL_KEY)["UninstallString"],
                                 ("REG_SZ", f'"{full}\\qvdriv.exe" /Uninstall'))
                for name in PROGRAM_FILES + LAID:
                    self.assertTrue(os.path.isfile(s.unix(full + "\\" + name)), name)
        try:
            texts = self.remove("y")
            self.assertEqual(texts, [CONFIRM_TEXT, f"C:\\Tarnwick\\qvdriv.exe{CLOSING_END}"])
            for name in LISTED:
                self.assertFalse(os.path.exists(s.unix("C:\\Tarnwick\\" + name)), name)
            self.assertEqual(s.pending_deletions(),
                             [(f"\\??\\C:\\Tarnwick\\{n}", "") for n in PROGRAM_FILES])
            self.assertIsNone(s.values(UNINSTALL_KEY))
        finally:
            for folder in ("C:\\Apps", "C:\\Tarnwick"):
                shutil.rmtree(s.unix(folder), ignore_errors=True)

    # The product, started as a user starts it.

    def test_start_menu_shortcut_launches_the_product(self):
        status, out = self.sandbox.run("wine", "start", "/wait", self.shortcut)
        self.assertEqual(status, 0, out)
        # The shell returns before the program ends: wait for the library.
        deadline = time.time() + 30
        while "detach freed" not in self.calls() and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.calls(), ["attach", "Quarvo_RunDLL 00000000 00000000 00000000 0", "detach freed"])

    # The uninstall, started from Add/Remove Programs.

    def remove(self, answer, version=None, env=None):
        """Runs the entry's UninstallString through Wine's uninstaller and
        answers the confirmation with answer, the closing message with
        Return; env adds to the run's environment. Returns the texts of the
        boxes shown."""
        s = self.sandbox
        if version:
            s.regedit(f'[{APP_DEFAULTS}]\n"Version"="{version}"\n')
        env = dict(s.env, WINEDEBUG="trace+msgbox", **(env or {}))
        with tempfile.TemporaryFile(mode="w+", errors="replace") as err:
            proc = subprocess.Popen(["wine", "uninstaller", "--remove", ENTRY], env=env,
                                    stdout=subprocess.DEVNULL, stderr=err)
            answer_boxes(proc, env, CAPTION, [answer])
            if proc.poll() is None:
                proc.kill()
            self.assertEqual(proc.wait(), 0)
            err.seek(0)
            trace = err.read()
        return box_texts(trace)

    def expect_unregistered_then_recycled(self):
        calls = self.calls()
        self.assertIn("DllUnregisterServer", calls)
        # The library saw its whole folder: nothing had moved yet.
        folder = calls[calls.index("DllUnregisterServer") + 1].split()
        for name in PROGRAM_FILES + ["readme.txt", "tarnwick.ini", "data"]:
            self.assertIn(name, folder)
        self.assertEqual(calls[-1], "detach freed")
        expected = [self.installed(n) for n in LISTED] + [self.sandbox.unix(self.shortcut)]
        self.assertEqual(self.sandbox.trashed(), sorted(os.path.realpath(p) for p in expected))
        for path in expected:
            self.assertFalse(os.path.exists(path), path)

    def expect_restart_deletes_the_program_files(self):
        self.sandbox.run("wineboot", "-r")
        for name in PROGRAM_FILES:
            self.assertFalse(os.path.exists(self.installed(name)), name)
        # The record stays: the program only reads it.
        self.assertIn("InstallDir", self.sandbox.values(RECORD_KEY))

    def test_remove_answered_yes_on_nt(self):
        texts = self.remove("y")
        self.assertEqual(texts, [CONFIRM_TEXT, f"{INSTALL_DIR}\\qvdriv.exe{CLOSING_END}"])
        self.expect_unregistered_then_recycled()
        self.assertEqual(self.sandbox.pending_deletions(),
                         [(f"\\??\\{INSTALL_DIR}\\{n}", "") for n in PROGRAM_FILES])
        self.assertIsNone(self.sandbox.restart_file())
        self.expect_restart_deletes_the_program_files()
        # The data folder went whole, and only the install folder stays,
        # empty but for the stand-in library's log; the product library's
        # unregistration took the entry out of the list.
        self.assertFalse(os.path.exists(self.installed("data")))
        self.assertEqual(os.listdir(self.sandbox.unix(INSTALL_DIR)), ["quarvo.log"])
        self.assertIsNone(self.sandbox.values(UNINSTALL_KEY))
        status, out = self.sandbox.run("wine", "uninstaller", "--list")
        self.assertNotIn(f"{ENTRY}|||Tarnwick", out.splitlines())

    def test_remove_where_the_pending_list_cannot_be_written(self):
        # A value of another type makes Windows refuse every deletion at
        # restart: the product is not removed at all, and stays listed.
        self.sandbox.regedit(f'[{SESSION_MANAGER}]\n"PendingFileRenameOperations"=dword:00000001\n')
        self.assertEqual(self.remove("y"), [CONFIRM_TEXT])
        self.assertNotIn("DllUnregisterServer", self.calls())
        for name in LAID:
            self.assertTrue(os.path.exists(self.installed(name)), name)
        self.assertIsNotNone(self.sandbox.values(UNINSTALL_KEY))
        self.assertIsNone(self.sandbox.restart_file())
        self.sandbox.run("wineboot", "-r")
        for name in PROGRAM_FILES:
            self.assertTrue(os.path.exists(self.installed(name)), name)

    def test_remove_answered_yes_on_windows_95(self):
        texts = self.remove("y", version="win95")
        self.assertEqual(len(texts), 2, texts)
        self.assertEqual(texts[0], CONFIRM_TEXT)
        self.expect_unregistered_then_recycled()
        self.assertEqual(self.sandbox.pending_deletions(), [])
        with open(self.sandbox.restart_file(), newline="") as f:
            lines = f.read().split("\r\n")
        self.assertEqual(lines[0], "[Rename]")
        paths = [line[len("NUL="):] for line in lines[1:] if line]
        self.assertEqual(len(paths), 3, lines)
        # The 8.3 form, which Windows 95 needs there; the box names the long path.
        for path, name in zip(paths, PROGRAM_FILES):
            self.assertTrue(is_short_form(path) and path.lower().endswith("\\" + name), path)
        self.assertEqual(texts[1], f"{INSTALL_DIR}\\qvdriv.exe{CLOSING_END}")
        self.expect_restart_deletes_the_program_files()
        # Windows' restart works through the file once and keeps it as .bak.
        self.assertIsNone(self.sandbox.restart_file())
        self.assertIsNotNone(self.sandbox.restart_file("wininit.bak"))

    def test_remove_answered_no_changes_nothing(self):
        self.assertEqual(self.remove("n"), [CONFIRM_TEXT])
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.sandbox.trashed(), [])
        self.assertEqual(self.sandbox.pending_deletions(), [])
        self.assertIsNone(self.sandbox.restart_file())
        for name in PROGRAM_FILES + LAID:
            self.assertTrue(os.path.exists(self.installed(name)), name)
        self.assertTrue(os.path.exists(self.sandbox.unix(self.shortcut)))

    def test_remove_that_would_remove_nothing_keeps_the_entry(self):
        # Another user than the one who installed (no record in that user's
        # registry), or a record whose folder the uninstall does not use: the
        # product library is not called, so the product stays listed and
        # whole, to be uninstalled by the user who installed it.
        s = self.sandbox
        for name, record in (("no_record", f"[-{RECORD_KEY}]\n"),
                             ("device_form_folder",
                              f'[{RECORD_KEY}]\n"InstallDir"="\\\\\\\\?\\\\C:\\\\Program Files\\\\Tarnwick"\n')):
            with self.subTest(name):
                if name != "no_record":
                    self.setUp()
                s.regedit(record)
                self.assertEqual(self.remove("y"), [CONFIRM_TEXT])
                self.assertEqual(self.calls(), [])
                for item in PROGRAM_FILES + LAID:
                    self.assertTrue(os.path.exists(self.installed(item)), item)
                self.assertEqual(s.pending_deletions(), [])
                self.assertIsNotNone(s.values(UNINSTALL_KEY))
                status, out = s.run("wine", "uninstaller", "--list")
                self.assertIn(f"{ENTRY}|||Tarnwick", out.splitlines())

    def test_refuses_network_and_device_folders(self):
        # Nothing laid, no record and no entry: the uninstall would use
        # neither folder. The share is drive C, where a laid file would show.
        s = self.sandbox
        s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")
        server = os.path.join(s.prefix, "dosdevices", "unc", "server")
        os.makedirs(server, exist_ok=True)
        if not os.path.islink(os.path.join(server, "share")):
            os.symlink("../../../drive_c", os.path.join(server, "share"))
        for folder in ("\\\\?\\C:\\Tarnwick", "\\\\server\\share\\Tarnwick", "\\\\.\\C:\\Tarnwick"):
            with self.subTest(folder):
                status, out = s.run("wine", SETUP, "/S", "/D=" + folder)
                self.assertEqual(status, 2, out)
                self.assertFalse(os.path.exists(s.unix("C:\\Tarnwick")))
                self.assertIsNone(s.values(RECORD_KEY))
                self.assertIsNone(s.values(UNINSTALL_KEY))

    def setup_into(self, folder, here=None):
        """Runs the installer silently with /D=folder as NSIS reads it, its
        blanks too: last and without quotes, which `wine SETUP ARG` would
        add; in the current folder here, where given. Gives its exit status
        and output."""
        s = self.sandbox
        batch = "C:\\setup-into.bat"
        setup = "Z:" + SETUP.replace("/", "\\")
        with open(s.unix(batch), "w", newline="\r\n") as f:
            if here:
                f.write(f"@cd /d {here}\n")
            f.write(f"@{setup} /S /D={folder}\nexit /b %errorlevel%\n")
        try:
            return s.run("wine", "cmd", "/c", batch)
        finally:
            os.remove(s.unix(batch))

    def test_refuses_protected_folders(self):
        # A folder that is, or holds, one that Windows or a user lives in:
        # the uninstall would refuse it, and the product could never be
        # removed. Nothing laid there, no record and no entry. A folder
        # inside one of them is laid.
        s = self.sandbox
        users = os.path.join(s.drive_c, "users")
        user = next(name for name in sorted(os.listdir(users)) if name.lower() != "public")
        profile = "C:\\users\\" + user
        # The programs folder in 8.3 form, as Windows names it for this prefix.
        status, listing = s.run("wine", "cmd", "/c", "dir", "/x", "C:\\")
        short = re.search(r"<DIR>\s+(\S+)\s+Program Files\s*$", listing, re.M)
        self.assertIsNotNone(short, listing)
        refused = ["C:\\Program Files", "c:\\program files\\", "C:\\" + short.group(1),
                   "C:\\Program Files\\Common Files",
                   "C:\\windows", "C:\\windows\\system32", "C:\\ProgramData",
                   "C:\\users", "C:\\users\\Public", "C:\\users\\somebody", profile,
                   profile + "\\AppData", profile + "\\Desktop", profile + "\\Start Menu\\..\\Documents",
                   profile + "\\Desktop\\..\\Documents"]
        for folder in refused:
            with self.subTest(folder):
                s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")
                status, out = self.setup_into(folder)
                self.assertEqual(status, 2, out)
                full = os.path.normpath(folder.replace("\\", "/")).replace("/", "\\")
                self.assertFalse(os.path.exists(s.unix("C:\\" + full[3:] + "\\qvdriv.exe")))
                self.assertIsNone(s.values(RECORD_KEY))
                self.assertIsNone(s.values(UNINSTALL_KEY))
        inside = profile + "\\Tarnwick Files"
        status, out = self.setup_into(inside)
        self.assertEqual(status, 0, out)
        self.assertEqual(s.values(RECORD_KEY)["InstallDir"], ("REG_SZ", inside))
        self.assertTrue(os.path.isfile(s.unix(inside + "\\qvdriv.exe")))
        shutil.rmtree(s.unix(inside), ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
