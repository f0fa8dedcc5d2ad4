#!/usr/bin/env python3
"""The product removed whole or not at all, through the sample installer and
Wine's Add/Remove Programs, with a real restart (wineboot -r) after each
case. Every case ends in one of two states only:
- whole: the listed files and the shortcut in the trash, the entry gone,
  the three program files deleted by the restart, the closing message;
- nothing: nothing but the shortcut gone (a protected set that is not
  whole keeps that too); the entry listed, the library not
  called, every program and laid file there after the restart, no closing
  message.
And the sample installer refuses the drives that the uninstall will not
remove the product from.

Usage: whole_test.py SETUP_EXE RESTART_LOCKER_EXE [Whole.test_method...]
Each case runs as a CTest test of its own, side by side, each in a prefix of
its own.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installer_test  # noqa: E402
from installer_test import (CLOSING_END, CONFIRM_TEXT, ENTRY, INSTALL_DIR, LAID, LISTED,  # noqa: E402
                            PROGRAM_FILES, RECORD_KEY, SESSION_MANAGER, SETUP, UNINSTALL_KEY)

LOCKER = os.path.abspath(sys.argv[2])
PROFILE_LIST = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\ProfileList"
DRIVES = r"HKEY_LOCAL_MACHINE\Software\Wine\Drives"
WHOLE, NOTHING = "whole", "nothing"


def reg_text(path):
    return path.replace("\\", "\\\\")


class Whole(installer_test.Installed):
    def state(self, texts, folder=INSTALL_DIR):
        """Which of the two states the uninstall left, after a restart;
        fails on any other."""
        s = self.sandbox
        listed = [s.unix(folder + "\\" + n) for n in LISTED]
        shortcut_gone = not os.path.exists(s.unix(self.shortcut))
        entry = s.values(UNINSTALL_KEY) is not None
        s.run("wineboot", "-r")
        programs = [os.path.exists(s.unix(folder + "\\" + n)) for n in PROGRAM_FILES]
        laid = [os.path.exists(s.unix(folder + "\\" + n)) for n in LAID]
        if texts == [CONFIRM_TEXT, f"{folder}\\qvdriv.exe{CLOSING_END}"]:
            self.assertEqual(programs + laid, [False] * (len(programs) + len(laid)))
            self.assertFalse(entry)
            self.assertTrue(shortcut_gone)
            self.assertEqual(sorted(s.trashed()),
                             sorted([os.path.realpath(p) for p in listed] + [os.path.realpath(s.unix(self.shortcut))]))
            return WHOLE
        self.assertEqual(texts, [CONFIRM_TEXT])
        self.assertEqual(programs + laid, [True] * (len(programs) + len(laid)))
        self.assertTrue(entry)
        self.assertNotIn("DllUnregisterServer", self.calls())
        status, out = s.run("wine", "uninstaller", "--list")
        self.assertIn(f"{ENTRY}|||Tarnwick", out.splitlines())
        return NOTHING

    def put_restart_file(self, data):
        with open(os.path.join(self.sandbox.drive_c, "windows", "wininit.ini"), "wb") as f:
            f.write(data)

    # The road of Windows 95: a restart file that cannot take the lines.

    def test_restart_file_that_cannot_take_the_lines_on_windows_95(self):
        big = b"[boot]\r\n" + b"; a line of another program's\r\n" * (16 * 1024 * 1024 // 31 + 1)
        for name, data in (("utf16", "[Rename]\r\nNUL=C:\\OLD.TMP\r\n".encode("utf-16")),
                           ("over_16_mib", big)):
            with self.subTest(name):
                self.setUp()
                self.put_restart_file(data)
                self.assertEqual(self.state(self.remove("y", version="win95")), NOTHING)

    def test_restart_file_held_past_the_wait_on_windows_95(self):
        s = self.sandbox
        self.put_restart_file(b"[Rename]\r\nNUL=C:\\OLD.TMP\r\n")
        locker = subprocess.Popen(["wine", LOCKER, "C:\\windows\\wininit.ini", "20000", "0", "-", "-"],
                                  env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            texts = self.remove("y", version="win95")
        finally:
            locker.kill()
            locker.wait()
        self.assertEqual(self.state(texts), NOTHING)

    # The folder and the drive.

    def test_install_folder_whose_program_files_do_not_fit(self):
        # 249 characters: the join with holmex.dll takes 260. The product's
        # copy lies there, named by the record; Windows' list still starts
        # the program where it was laid, which a path so long could not.
        s = self.sandbox
        folder = "C:\\" + "p" * 40 + "\\" + "q" * 205
        self.assertEqual(len(folder), 249)
        for version in (None, "win95"):
            with self.subTest(version=version):
                self.setUp()
                os.makedirs(os.path.dirname(s.unix(folder)), exist_ok=True)
                shutil.rmtree(s.unix(folder), ignore_errors=True)
                shutil.copytree(s.unix(INSTALL_DIR), s.unix(folder))
                s.regedit(f'[{RECORD_KEY}]\n"InstallDir"="{reg_text(folder)}"\n')
                self.assertEqual(self.state(self.remove("y", version=version), folder), NOTHING)
                shutil.rmtree(s.unix("C:\\" + "p" * 40), ignore_errors=True)

    def test_substituted_letter_on_nt(self):
        # A letter made while Wine runs names no device, as subst's.
        s = self.sandbox
        letter = os.path.join(s.prefix, "dosdevices", "s:")
        os.symlink("../drive_c/Program Files", letter)
        try:
            s.regedit(f'[{RECORD_KEY}]\n"InstallDir"="S:\\\\Tarnwick"\n')
            self.assertEqual(self.state(self.remove("y")), NOTHING)
        finally:
            os.remove(letter)

    # Rights and the protected folders.

    def test_pending_list_that_windows_cannot_add_to(self):
        self.sandbox.regedit(f'[{SESSION_MANAGER}]\n"PendingFileRenameOperations"=hex(1):41,00,00,00\n')
        self.assertEqual(self.state(self.remove("y")), NOTHING)

    def test_many_profiles(self):
        # A school's or a terminal server's machine: whole or nothing, on
        # both roads, however large the protected set may grow.
        s = self.sandbox
        for count in (340, 400):
            for version in (None, "win95"):
                with self.subTest(count=count, version=version):
                    self.setUp()
                    s.regedit("".join(f'[{PROFILE_LIST}\\S-1-5-21-qvdriv-{i}]\n'
                                      f'"ProfileImagePath"="C:\\\\users\\\\crowd{i}"\n\n' for i in range(count)))
                    try:
                        self.assertIn(self.state(self.remove("y", version=version)), (WHOLE, NOTHING))
                    finally:
                        s.regedit("".join(f"[-{PROFILE_LIST}\\S-1-5-21-qvdriv-{i}]\n" for i in range(count)))

    def test_read_only_program_files_are_deleted_as_promised(self):
        s = self.sandbox
        for version in (None, "win95"):
            with self.subTest(version=version):
                self.setUp()
                for name in PROGRAM_FILES:
                    s.run("wine", "attrib", "+r", INSTALL_DIR + "\\" + name, check=True)
                self.assertEqual(self.state(self.remove("y", version=version)), WHOLE)

    # The sample installer refuses the drives that the restart does not reach.

    def test_installer_refuses_drives_the_uninstall_will_not_use(self):
        s = self.sandbox
        s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")
        folders = {}
        for letter, kind in (("d", "hd"), ("e", "cdrom"), ("f", "floppy"), ("g", "network")):
            folders[letter] = os.path.join(s.root, "drive_" + letter)
            os.makedirs(folders[letter], exist_ok=True)
            os.symlink(folders[letter], os.path.join(s.prefix, "dosdevices", letter + ":"))
            s.regedit(f'[{DRIVES}]\n"{letter}:"="{kind}"\n')
        # The mount manager reads letters and kinds when it starts, with the
        # first program after the server's start; a letter made after that
        # has no device: a fixed drive, as a letter made with subst is.
        s.run("wineserver", "-k")
        subprocess.run(["wineserver", "-p"], env=s.env, check=True)
        s.run("wine", "cmd", "/c", "exit", check=True)
        folders["s"] = os.path.join(s.root, "drive_s")
        os.makedirs(folders["s"])
        os.symlink(folders["s"], os.path.join(s.prefix, "dosdevices", "s:"))
        for letter, laid in (("d", True), ("e", False), ("f", False), ("g", False), ("s", False)):
            with self.subTest(letter):
                status, out = s.run("wine", SETUP, "/S", f"/D={letter.upper()}:\\Tarnwick")
                self.assertEqual(status, 0 if laid else 2, out)
                self.assertEqual(os.path.exists(os.path.join(folders[letter], "Tarnwick", "qvdriv.exe")), laid)
                self.assertEqual(s.values(RECORD_KEY) is not None, laid)
                s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")


if __name__ == "__main__":
    # Only this file's cases, not those of the class it builds on.
    # Only this file's cases, not those of the class it builds on; named as
    # Whole.test_method, one of them (qvdriv_python_cases).
    names = [n for n in Whole.__dict__ if n.startswith("test_")]
    picked = [a.split(".", 1)[1] for a in sys.argv[3:] if a.startswith("Whole.")]
    suite = unittest.TestSuite(Whole(n) for n in (picked or names))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun else 1)
