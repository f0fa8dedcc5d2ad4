#!/usr/bin/env python3
"""The product removed whole or not at all, through the sample installer and
Wine's Add/Remove Programs, with a real restart (wineboot -r) after each
case. Every case ends in one of two states only:
- whole: the listed files and the shortcut in the trash, the entry gone,
  the three program files deleted by the restart, the closing message;
- nothing: nothing changed, the shortcut included; the entry listed, the
  library not called, every program and laid file there after the restart,
  no closing message (where an item is in use, one box of Windows' own
  words for it instead).
And the sample installer refuses the drives that the uninstall will not
remove the product from.

Usage: whole_test.py SETUP_EXE RESTART_LOCKER_EXE [Whole.test_method...]
Each case runs as a CTest test of its own, side by side, each in a prefix of
its own.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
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
# Windows' own words for ERROR_SHARING_VIOLATION, as Wine's FormatMessageA
# gives them in English.
SHARING_VIOLATION_TEXT = "Sharing violation.\r\n"


def reg_text(path):
    return path.replace("\\", "\\\\")


class Whole(installer_test.Installed):
    def state(self, texts, folder=INSTALL_DIR, said=()):
        """Which of the two states the uninstall left, after a restart;
        fails on any other. said: the boxes that the state nothing shows
        after the confirmation."""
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
        self.assertEqual(texts, [CONFIRM_TEXT, *said])
        self.assertEqual(programs + laid, [True] * (len(programs) + len(laid)))
        self.assertFalse(shortcut_gone)
        self.assertEqual(s.trashed(), [])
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

    # The product still running: another program holds one of the items
    # that the shell would be handed open without sharing, as a running
    # program holds its files. Windows refuses to move such a file, and to
    # move a folder while a file in it is open, which Wine does not enforce
    # for the folder (its move is a unix rename): nothing may go to the
    # shell while one is held, so that none of them stays behind a product
    # that left Windows' list. Windows' words for it, once, and nothing else.

    def hold_and_remove(self, held, version):
        s = self.sandbox
        locker = subprocess.Popen(["wine", LOCKER, held, "60000", "0", "-", "-"],
                                  env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            return self.remove("y", version=version)
        finally:
            locker.kill()
            locker.wait()

    def check_held_item(self, name):
        for version in (None, "win95"):
            with self.subTest(version=version):
                self.setUp()
                held = self.shortcut if name is None else f"{INSTALL_DIR}\\{name}"
                texts = self.hold_and_remove(held, version)
                self.assertEqual(self.state(texts, said=[SHARING_VIOLATION_TEXT]), NOTHING)

    def test_listed_file_held_open(self):
        self.check_held_item("readme.txt")

    def test_file_in_a_listed_folder_held_open(self):
        self.check_held_item("data\\tables.dat")

    def test_shortcut_held_open(self):
        self.check_held_item(None)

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

    # What the plan must see before it changes anything.

    def test_install_folder_at_a_drive_root(self):
        # The product laid in the root of drive C, the record naming it: the
        # listed names there sit among the user's own files.
        s = self.sandbox
        for version in (None, "win95"):
            with self.subTest(version=version):
                self.setUp()
                for name in PROGRAM_FILES + LISTED:
                    source, copy = s.unix(INSTALL_DIR + "\\" + name), s.unix("C:\\" + name)
                    (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, copy)
                s.regedit(f'[{RECORD_KEY}]\n"InstallDir"="C:\\\\"\n')
                try:
                    self.assertEqual(self.state(self.remove("y", version=version), "C:"), NOTHING)
                finally:
                    for name in PROGRAM_FILES + LISTED:
                        shutil.rmtree(s.unix("C:\\" + name), ignore_errors=True)
                        if os.path.exists(s.unix("C:\\" + name)):
                            os.remove(s.unix("C:\\" + name))

    def test_record_value_that_cannot_be_read_whole(self):
        # A list or a shortcut longer than a path: what it names cannot be
        # known, so nothing goes, on both roads of the registry.
        s = self.sandbox
        long_list = ";".join(LISTED) + ";" + "x" * 280
        long_shortcut = "C:\\" + "s" * 280 + ".lnk"
        for value, text in (("InstallFiles", long_list), ("InstallShortcut", long_shortcut)):
            for version in (None, "win95"):
                with self.subTest(value=value, version=version):
                    self.setUp()
                    s.regedit(f'[{RECORD_KEY}]\n"{value}"="{reg_text(text)}"\n')
                    self.assertEqual(self.state(self.remove("y", version=version)), NOTHING)

    def when_the_library_is_called(self, act):
        """Runs act() on a thread of its own once the product library has
        logged its unregistration, while it waits."""
        def watch():
            deadline = time.time() + 60
            while "DllUnregisterServer" not in self.calls() and time.time() < deadline:
                time.sleep(0.05)
            act()
        thread = threading.Thread(target=watch)
        thread.start()
        return thread

    def test_restart_state_changed_while_the_library_unregisters(self):
        # The deletions at restart are in place before the library is
        # called: a program that takes the restart file meanwhile, or a list
        # that changes, no longer stands between the steps.
        s = self.sandbox
        wait = {"QUARVO_UNREGISTER_WAIT": "4000"}
        seen = []
        thread = self.when_the_library_is_called(lambda: seen.append(s.pending_deletions()))
        texts = self.remove("y", env=wait)
        thread.join()
        self.assertEqual(seen, [[(f"\\??\\{INSTALL_DIR}\\{n}", "") for n in PROGRAM_FILES]])
        self.assertEqual(self.state(texts), WHOLE)

        self.setUp()
        self.put_restart_file(b"[Rename]\r\nNUL=C:\\OLD.TMP\r\n")
        lockers = []
        thread = self.when_the_library_is_called(lambda: lockers.append(subprocess.Popen(
            ["wine", LOCKER, "C:\\windows\\wininit.ini", "20000", "0", "-", "-"],
            env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
        try:
            texts = self.remove("y", version="win95", env=wait)
        finally:
            thread.join()
            for locker in lockers:
                locker.kill()
                locker.wait()
        self.assertEqual(len(lockers), 1)
        self.assertEqual(self.state(texts), WHOLE)

    def test_listed_folder_holding_links(self):
        # The listed folder data holds a link to a folder of the user's and
        # a link to a file of the user's: everything else in it goes, item by
        # item; the links stay, with the folder they are in, and what they
        # lead to is the user's still.
        s = self.sandbox
        data = s.unix(INSTALL_DIR + "\\data")
        theirs = os.path.join(s.home, "theirs")
        os.makedirs(os.path.join(theirs, "folder"))
        for path in (os.path.join(theirs, "folder", "kept.txt"), os.path.join(theirs, "kept.txt")):
            with open(path, "w") as f:
                f.write("the user's")
        os.symlink(os.path.join(theirs, "folder"), os.path.join(data, "folder_link"))
        os.symlink(os.path.join(theirs, "kept.txt"), os.path.join(data, "file_link"))
        os.makedirs(os.path.join(data, "sub"))
        with open(os.path.join(data, "sub", "more.dat"), "w") as f:
            f.write("product")
        texts = self.remove("y")
        self.assertEqual(texts, [CONFIRM_TEXT, f"{INSTALL_DIR}\\qvdriv.exe{CLOSING_END}"])
        expected = [self.installed(n) for n in ("readme.txt", "tarnwick.ini", "data\\tables.dat", "data\\sub")]
        self.assertEqual(s.trashed(), sorted([os.path.realpath(p) for p in expected] +
                                             [os.path.realpath(s.unix(self.shortcut))]))
        self.assertEqual(sorted(os.listdir(data)), ["file_link", "folder_link"])
        for path in (os.path.join(theirs, "folder", "kept.txt"), os.path.join(theirs, "kept.txt")):
            self.assertTrue(os.path.isfile(path), path)
        self.assertIsNone(s.values(UNINSTALL_KEY))
        s.run("wineboot", "-r")
        for name in PROGRAM_FILES:
            self.assertFalse(os.path.exists(self.installed(name)), name)

    # Changed by another program between the plan and the act: while the
    # library unregisters (3 s here), the items are swapped for links to the
    # user's own. What the plan did not see never reaches the shell.

    def users_own(self):
        """A folder and a document of the user's, in the home, and how to
        see that both are still there, whole and out of the trash."""
        s = self.sandbox
        folder = os.path.join(s.home, "theirs")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for path in (os.path.join(folder, "kept.txt"), os.path.join(s.home, "letter.txt")):
            with open(path, "w") as f:
                f.write("the user's")

        def still_theirs():
            for path in (os.path.join(folder, "kept.txt"), os.path.join(s.home, "letter.txt")):
                with open(path) as f:
                    self.assertEqual(f.read(), "the user's", path)
            real = {os.path.realpath(folder), os.path.realpath(os.path.join(s.home, "letter.txt"))}
            self.assertEqual([p for p in s.trashed() if p in real or p.startswith(folder + os.sep)], [])
        return folder, os.path.join(s.home, "letter.txt"), still_theirs

    def swap_for_link(self, path, target):
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)
        os.symlink(target, path)

    def test_items_changed_while_the_library_unregisters(self):
        s = self.sandbox
        wait = {"QUARVO_UNREGISTER_WAIT": "3000"}
        data = self.installed("data")
        cases = (
            # The listed folder, the listed file and the shortcut replaced.
            ("listed_folder", None, lambda folder, doc: self.swap_for_link(data, folder), None),
            ("listed_file", None, lambda folder, doc: self.swap_for_link(self.installed("readme.txt"), doc), None),
            ("shortcut", None, lambda folder, doc: self.swap_for_link(s.unix(self.shortcut), doc), None),
            # Missing when the plan is made, a link by the act.
            ("listed_missing", lambda: os.remove(self.installed("tarnwick.ini")),
             lambda folder, doc: os.symlink(doc, self.installed("tarnwick.ini")), None),
            # An item of a folder that goes item by item (it holds a link).
            ("item_of_a_folder_going_item_by_item",
             lambda: os.symlink(os.path.join(s.home, "theirs"), os.path.join(data, "link")),
             lambda folder, doc: self.swap_for_link(os.path.join(data, "tables.dat"), doc), None),
            # A pattern: a link put where it matches after the plan.
            ("pattern", None, lambda folder, doc: os.symlink(folder, os.path.join(data, "new")),
             "readme.txt;tarnwick.ini;data\\*"),
        )
        for (name, before, change, files), version in [(c, v) for c in cases for v in (None, "win95")]:
            with self.subTest(name, version=version):
                self.setUp()
                # The plan sees the product's own shortcut, never a link left
                # by the row before: only the act may meet the change.
                self.assertFalse(os.path.islink(s.unix(self.shortcut)))
                folder, doc, still_theirs = self.users_own()
                if files:
                    s.regedit(f'[{RECORD_KEY}]\n"InstallFiles"="{reg_text(files)}"\n')
                if before:
                    before()
                thread = self.when_the_library_is_called(lambda: change(folder, doc))
                texts = self.remove("y", version=version, env=wait)
                thread.join()
                self.assertEqual(len(texts), 2, texts)
                self.assertEqual(texts[0], CONFIRM_TEXT)
                still_theirs()
                if name == "pattern":
                    # What the pattern matched at the plan went, and only that.
                    self.assertEqual(sorted(os.listdir(data)), ["new"])

    # The Recycle Bin that may not take a folder whole, or is set to delete
    # at once.

    def other_file_system(self):
        """A drive D: on a file system other than the trash's (tmpfs), known
        to Wine's mount manager as a hard disk; None where there is none."""
        s = self.sandbox
        home_device = os.stat(s.home).st_dev
        if not os.path.isdir("/dev/shm") or os.stat("/dev/shm").st_dev == home_device:
            return None
        folder = tempfile.mkdtemp(prefix="qvdriv-other.", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, folder, True)
        letter = os.path.join(s.prefix, "dosdevices", "d:")
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(folder, letter)
        self.addCleanup(os.remove, letter)
        s.regedit(f'[{DRIVES}]\n"d:"="hd"\n')
        s.run("wineserver", "-k")
        s.start_server()
        s.run("wine", "cmd", "/c", "exit", check=True)
        return folder

    def remove_answering_the_shell(self, answer, env=None):
        """As remove("y"), and every question of the shell's own (a box of
        another caption) answered with answer; returns our boxes' texts and
        the shell's questions' captions."""
        s = self.sandbox
        env = dict(s.env, WINEDEBUG="trace+msgbox", **(env or {}))

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout

        asked, ours = [], 0
        with tempfile.TemporaryFile(mode="w+", errors="replace") as err:
            proc = subprocess.Popen(["wine", "uninstaller", "--remove", ENTRY], env=env,
                                    stdout=subprocess.DEVNULL, stderr=err)
            seen = set()
            deadline = time.time() + 120
            while proc.poll() is None and time.time() < deadline:
                windows = [w for w in xdotool("search", "--onlyvisible", "--name", ".").split() if w not in seen]
                if not windows:
                    time.sleep(0.1)
                    continue
                window = windows[0]
                seen.add(window)
                time.sleep(0.3)
                title = xdotool("getwindowname", window).strip()
                xdotool("windowfocus", "--sync", window)
                if title == installer_test.CAPTION:
                    ours += 1
                    xdotool("key", "y" if ours == 1 else "Return")
                else:
                    asked.append(title)
                    xdotool("key", answer)
            if proc.poll() is None:
                proc.kill()
            self.assertEqual(proc.wait(), 0)
            err.seek(0)
            trace = err.read()
        return installer_test.box_texts(trace), asked

    def test_drive_whose_trash_is_on_another_file_system_answered_yes(self):
        # The shell cannot move the product's files into the trash and asks
        # to delete them for good instead; Yes to each. A link to a file is
        # reported by the search as a plain file, and a delete for good
        # follows it: the folder goes file by file, the links staying.
        s = self.sandbox
        folder = None
        for case in ("links_inside", "listed_folder_replaced"):
            with self.subTest(case):
                self.setUp()
                folder = folder or self.other_file_system()
                if folder is None:
                    self.skipTest("no file system other than the home's at /dev/shm")
                theirs, doc, still_theirs = self.users_own()
                on_d = os.path.join(folder, "their-notes.txt")
                with open(on_d, "w") as f:
                    f.write("the user's")
                shutil.rmtree(os.path.join(folder, "Tarnwick"), ignore_errors=True)
                status, out = s.run("wine", SETUP, "/S", "/D=D:\\Tarnwick")
                self.assertEqual(status, 0, out)
                data = os.path.join(folder, "Tarnwick", "data")
                self.log = os.path.join(folder, "Tarnwick", "quarvo.log")
                if case == "links_inside":
                    os.symlink(doc, os.path.join(data, "letter_link"))
                    os.symlink(on_d, os.path.join(data, "notes_link"))
                    os.makedirs(os.path.join(data, "sub"))
                    with open(os.path.join(data, "sub", "more.dat"), "w") as f:
                        f.write("product")
                    thread = None
                else:
                    # Replaced by a link to a folder of the user's while the
                    # library unregisters, a file of the user's there named
                    # as the product's in it.
                    with open(os.path.join(theirs, "tables.dat"), "w") as f:
                        f.write("the user's")
                    thread = self.when_the_library_is_called(lambda: self.swap_for_link(data, theirs))
                texts, asked = self.remove_answering_the_shell("Return", {"QUARVO_UNREGISTER_WAIT": "3000"})
                if thread:
                    thread.join()
                self.assertEqual(texts[0], CONFIRM_TEXT)
                still_theirs()
                with open(on_d) as f:
                    self.assertEqual(f.read(), "the user's")
                if case == "links_inside":
                    # The product's own files went, each on its own (Wine's
                    # trash copies a file from another file system, and asks
                    # only of a folder, whose delete for good would follow
                    # the links); the links stay, and the folders on the way.
                    self.assertFalse(os.path.exists(os.path.join(data, "tables.dat")))
                    self.assertFalse(os.path.exists(os.path.join(data, "sub", "more.dat")))
                    self.assertEqual(sorted(os.listdir(data)), ["letter_link", "notes_link", "sub"])
                else:
                    with open(os.path.join(theirs, "tables.dat")) as f:
                        self.assertEqual(f.read(), "the user's")
                s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")

    def test_recycle_bin_set_to_delete_at_once(self):
        # Wine's own shell reads none of these settings; Windows' does, and
        # deletes what it is asked to recycle: the drive counts as one
        # without a Recycle Bin, and the product stays as it was.
        s = self.sandbox
        explorer = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\BitBucket"
        machine = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\BitBucket"
        policy = r"Software\Microsoft\Windows\CurrentVersion\Policies\Explorer"
        # Wine names a drive's volume by its letter: C: is 0x43.
        volume = "{00000000-0000-0000-0000-000000000043}"
        cases = (
            ("volume_of_vista_and_later", None, f'[{explorer}\\Volume\\{volume}]\n"NukeOnDelete"=dword:00000001\n'),
            ("all_drives_before_vista", "winxp",
             f'[{machine}]\n"UseGlobalSettings"=dword:00000001\n"NukeOnDelete"=dword:00000001\n'),
            ("drive_c_before_vista", "win95",
             f'[{machine}]\n"UseGlobalSettings"=dword:00000000\n\n[{machine}\\c]\n"NukeOnDelete"=dword:00000001\n'),
            ("policy_of_the_user", None, f'[HKEY_CURRENT_USER\\{policy}]\n"NoRecycleFiles"=dword:00000001\n'),
            ("policy_of_the_machine", "win95", f'[HKEY_LOCAL_MACHINE\\{policy}]\n"NoRecycleFiles"=dword:00000001\n'),
        )
        reset = (f"[-{explorer}]\n\n[-{machine}]\n\n[-HKEY_CURRENT_USER\\{policy}]\n\n"
                 f"[-HKEY_LOCAL_MACHINE\\{policy}]\n")
        try:
            for name, version, settings in cases:
                with self.subTest(name):
                    self.setUp()
                    s.regedit(reset)
                    s.regedit(settings)
                    self.assertEqual(self.state(self.remove("y", version=version)), NOTHING)
            # Only the setting's own drive: set for another volume, C: recycles.
            self.setUp()
            s.regedit(reset)
            s.regedit(f'[{explorer}\\Volume\\{{00000000-0000-0000-0000-000000000044}}]\n"NukeOnDelete"=dword:00000001\n')
            self.assertEqual(self.state(self.remove("y")), WHOLE)
        finally:
            s.regedit(reset)

    def test_tree_deeper_than_a_path_below_a_listed_folder(self):
        s = self.sandbox
        for version in (None, "win95"):
            with self.subTest(version=version):
                self.setUp()
                deep = os.path.join(s.unix(INSTALL_DIR + "\\data"), *(["level-of-a-deep-tree"] * 14))
                os.makedirs(deep)
                with open(os.path.join(deep, "bottom.dat"), "w") as f:
                    f.write("product")
                self.assertGreater(len(INSTALL_DIR) + 6 + 21 * 14, 259)
                self.assertEqual(self.state(self.remove("y", version=version)), WHOLE)

    # Stopped at any moment, as a user stops a program that seems to hang.

    def qvdriv_pids(self):
        found = []
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read()
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if b"qvdriv.exe" in command and f"WINEPREFIX={self.sandbox.prefix}".encode() in environ:
                found.append(int(pid))
        return found

    def remove_killed(self, when):
        """Starts the uninstall from Add/Remove Programs, answers Yes, and
        kills the program once when(the time of the Yes) says so."""
        s = self.sandbox
        env = dict(s.env, QUARVO_UNREGISTER_WAIT="3000")
        proc = subprocess.Popen(["wine", "uninstaller", "--remove", ENTRY], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        answered = []
        answering = threading.Thread(target=lambda: installer_test.answer_boxes(
            proc, env, installer_test.CAPTION, ["y"], on_box=lambda window, n: answered.append(time.time())))
        answering.start()
        try:
            deadline = time.time() + 120
            while not (answered and when(answered[0])) and time.time() < deadline:
                time.sleep(0.02)
            pids = self.qvdriv_pids()
            self.assertTrue(pids)
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
        finally:
            answering.join()
            if proc.poll() is None:
                proc.kill()
            proc.wait()

    def stopped_state(self, listed_before):
        """Which of the three states a stopped uninstall left: untouched;
        scheduled and still listed; scheduled, out of the list, and only
        listed items that the Recycle Bin had not yet taken. Fails on any
        other."""
        s = self.sandbox
        pending = s.pending_deletions()
        entry = s.values(UNINSTALL_KEY) is not None
        here = sorted(p for p in listed_before if os.path.lexists(p))
        trashed = s.trashed()
        for name in PROGRAM_FILES:
            self.assertTrue(os.path.exists(self.installed(name)), name)
        if not pending:
            self.assertTrue(entry)
            self.assertEqual((here, trashed), (sorted(listed_before), []))
            return "untouched"
        self.assertEqual(pending, [(f"\\??\\{INSTALL_DIR}\\{n}", "") for n in PROGRAM_FILES])
        if entry:
            self.assertEqual((here, trashed), (sorted(listed_before), []))
            return "scheduled"
        # What is gone went to the Recycle Bin, nowhere else.
        gone = sorted(set(listed_before) - set(here))
        self.assertEqual(sorted(p for p in trashed if p in gone), [os.path.realpath(p) for p in gone])
        return "unlisted"

    def test_stopped_at_any_moment(self):
        # A listed folder of many files and a link to a folder of the user's:
        # each file goes on its own, which takes a while.
        s = self.sandbox
        seen = []

        def prepare():
            data = s.unix(INSTALL_DIR + "\\data")
            for i in range(1500):
                with open(os.path.join(data, f"part{i:04}.dat"), "w") as f:
                    f.write("product")
            os.makedirs(os.path.join(s.home, "theirs"), exist_ok=True)
            os.symlink(os.path.join(s.home, "theirs"), os.path.join(data, "theirs"))
            return [os.path.join(data, n) for n in os.listdir(data) if n != "theirs"] + \
                [self.installed("readme.txt"), self.installed("tarnwick.ini")]

        moments = (
            ("right_after_the_yes", "untouched", lambda yes: time.time() - yes > 0.3),
            ("while_the_library_unregisters", "scheduled",
             lambda yes: "DllUnregisterServer" in self.calls()),
            ("while_the_recycle_bin_takes_the_files", "unlisted",
             lambda yes: "waited" in self.calls() and len(s.trash_entries()) > 20),
        )
        for name, state, when in moments:
            with self.subTest(name):
                self.setUp()
                listed = prepare()
                self.remove_killed(when)
                found = self.stopped_state(listed)
                seen.append(found)
                if name != "right_after_the_yes":
                    self.assertEqual(found, state)
        self.assertEqual(len(seen), len(moments))

    # The sample installer refuses the drives that the restart does not reach.

    def test_installer_refuses_a_drive_root(self):
        # In every writing that resolves to the root: the uninstall would
        # remove nothing there. NSIS itself passes over a /D that names a
        # root, C:\ or the bare C:, as wine quotes it and as NSIS reads it
        # from a batch file alike, in the drive's current folder too, and
        # lays the product in its default folder.
        s = self.sandbox
        here = "C:\\Current Folder"
        os.makedirs(s.unix(here), exist_ok=True)
        for given, refused, as_read in (("C:\\", False, False), ("C:\\", False, True), ("C:", False, True),
                                        ("C:\\.", True, False), ("C:\\sub\\..", True, False)):
            with self.subTest(given=given, as_read=as_read):
                s.regedit(f"[-{RECORD_KEY}]\n\n[-{UNINSTALL_KEY}]\n")
                if as_read:
                    status, out = self.setup_into(given, here)
                else:
                    status, out = s.run("wine", SETUP, "/S", "/D=" + given)
                self.assertEqual(status, 2 if refused else 0, out)
                self.assertFalse(os.path.exists(s.unix("C:\\qvdriv.exe")))
                self.assertFalse(os.path.exists(s.unix(here + "\\qvdriv.exe")))
                record = s.values(RECORD_KEY)
                if refused:
                    self.assertIsNone(record)
                    self.assertIsNone(s.values(UNINSTALL_KEY))
                else:
                    self.assertEqual(record["InstallDir"], ("REG_SZ", INSTALL_DIR))
        shutil.rmtree(s.unix(here), ignore_errors=True)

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
        s.start_server()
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
