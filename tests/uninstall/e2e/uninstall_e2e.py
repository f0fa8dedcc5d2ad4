#!/usr/bin/env python3
"""qvdriv.exe /Uninstall run as a user runs it.

A Wine prefix, a HOME (whose trash is Wine's Recycle Bin) and an X display of
the run's own; a real install folder with the program, the stand-in product
library and the listed files; a real install record; the boxes answered with
key presses; and a real restart (wineboot -r) at the end.

Usage: uninstall_e2e.py QVDRIV_EXE DOUBLE_DIR BARE_DOUBLE_DIR [unittest args]
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wine_sandbox import (SESSION_MANAGER, WineSandbox, answer_boxes, box_texts, is_short_form,  # noqa: E402
                          share_of, z_path)

CAPTION = "Quarvo Uninstall"
CONFIRM_TEXT = "Are you sure you want to uninstall Tarnwick ?"
CLOSING_TEXT = "C:\\Tarnwick\\qvdriv.exe will be deleted when you reboot Windows."
# Install folders of long names with blanks, as setups use on Windows 95.
LONG_FOLDERS = ["C:\\Program Files\\Tarnwick", "C:\\Program Files\\Belmoria Quarvo\\Tarnwick 2.0"]
PROGRAM_FILES = ["holmex.dll", "quarvo.dll", "qvdriv.exe"]
RECORD_KEY = r"HKEY_CURRENT_USER\Software\Belmoria\Quarvo"
APP_DEFAULTS = r"HKEY_CURRENT_USER\Software\Wine\AppDefaults\qvdriv.exe"

# Lines that other programs left in the restart file; they must survive.
OTHER_WININIT = (
    "[Options]\r\nKeep=1\r\n"
    "[Rename]\r\nNUL=C:\\Other\\old.tmp\r\nC:\\Other\\new.dll=C:\\Other\\new.tmp\r\n"
    "; a comment line\r\n"
)

EXE, DOUBLE_DIR, BARE_DIR = (os.path.abspath(p) for p in sys.argv[1:4])


class Sandbox(WineSandbox):
    """The run's Wine sandbox, with the sample installation's folder."""

    def __init__(self):
        super().__init__("e2e")
        self.use_folder("C:\\Tarnwick")
        self.log = os.path.join(self.root, "calls.log")
        self.wininit = os.path.join(self.drive_c, "windows", "wininit.ini")

    def use_folder(self, folder):
        """Where the sample installation goes: a Windows path on drive C."""
        self.folder = folder
        self.install = os.path.join(self.drive_c, *folder[3:].split("\\"))

    def map_drives(self, kinds):
        """Drive letters as second names of drive C that Windows takes for
        the drives of the given kinds (Wine's drive types), {"N": "network",
        "E": "cdrom"}."""
        for letter in kinds:
            if not os.path.islink(self.letter_link(letter)):
                os.symlink("../drive_c", self.letter_link(letter))
        self.regedit("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n" +
                     "".join(f'"{letter.lower()}:"="{kind}"\n' for letter, kind in kinds.items()))
        # Wine's mount manager reads the drive types, and the letters of
        # dosdevices, when it starts.
        subprocess.run(["wineserver", "-k"], env=self.env)
        subprocess.run(["wineserver", "-w"], env=self.env)
        self.start_server()

    def substitute_letter(self, letter):
        """Drive letter: drive C again, a fixed drive, but one made while
        Wine runs, as subst makes one: QueryDosDeviceA knows no device for it
        (Windows answers with the folder, \\??\\C:\\). Returns the drive, as
        "X:"; take it away with remove_letter before Wine starts again, which
        would make it a device."""
        os.symlink("../drive_c", self.letter_link(letter))
        return letter.upper() + ":"

    def remove_letter(self, letter):
        if os.path.islink(self.letter_link(letter)):
            os.remove(self.letter_link(letter))

    def letter_link(self, letter):
        return os.path.join(self.prefix, "dosdevices", letter.lower() + ":")

    def share_drive_c(self):
        """Drive C as the network share \\\\server\\share, which Wine reaches
        through the prefix's dosdevices/unc folder; returns the share."""
        server = os.path.join(self.prefix, "dosdevices", "unc", "server")
        os.makedirs(server, exist_ok=True)
        if not os.path.islink(os.path.join(server, "share")):
            os.symlink("../../../drive_c", os.path.join(server, "share"))
        return "\\\\server\\share"


def is_dos_line(line):
    """A restart-file line that Windows 95 carries out: NUL=, a drive, a colon,
    a backslash and 8.3 names parted by single backslashes."""
    path = line[len("NUL="):] if line.startswith("NUL=") else ""
    return "\\" in path and is_short_form(path)


class Run:
    """One start of qvdriv.exe, answering its boxes with the given keys."""

    def __init__(self, sandbox, answers, program=None):
        env = dict(sandbox.env, WINEDEBUG="trace+msgbox", QUARVO_LOG=z_path(sandbox.log))
        program = program or sandbox.folder + "\\qvdriv.exe"
        proc = subprocess.Popen(["wine", program, "/Uninstall"], cwd=sandbox.install,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="replace")
        self.captions = answer_boxes(proc, env, CAPTION, answers)
        if proc.poll() is None:
            proc.kill()
        out, err = proc.communicate()
        self.status = proc.returncode
        self.texts = box_texts(err)
        # Wine's own errors, for a run whose box never showed: they say why.
        self.errors = [line for line in err.splitlines() if ":err:" in line]


class Uninstall(unittest.TestCase):
    sandbox = None

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    # The sample installation: program files, listed files (one in a
    # sub-folder), an unlisted file, and a shortcut elsewhere.
    listed = ["readme.txt", "data\\table.dat"]
    unlisted = ["keep.txt", "data\\keep.dat"]

    def setUp(self):
        s = self.sandbox
        for path in (s.install, os.path.join(s.drive_c, "Shortcuts"), s.trash):
            shutil.rmtree(path, ignore_errors=True)
        os.makedirs(os.path.join(s.install, "data"))
        os.makedirs(os.path.join(s.drive_c, "Shortcuts"))
        os.makedirs(os.path.join(s.trash, "files"))
        os.makedirs(os.path.join(s.trash, "info"))
        shutil.copy(EXE, os.path.join(s.install, "qvdriv.exe"))
        shutil.copy(os.path.join(DOUBLE_DIR, "quarvo.dll"), os.path.join(s.install, "quarvo.dll"))
        for name in ["holmex.dll"] + self.listed + self.unlisted:
            with open(self.unix(name), "w") as f:
                f.write(name + "\n")
        with open(self.shortcut, "w") as f:
            f.write("shortcut\n")
        for path in (s.log, s.wininit, s.wininit[:-3] + "bak"):
            if os.path.exists(path):
                os.remove(path)
        self.record(InstallDir=s.folder, InstallFiles=";".join(self.listed),
                    InstallShortcut="C:\\Shortcuts\\Tarnwick.lnk")
        self.version(None)

    @property
    def shortcut(self):
        return os.path.join(self.sandbox.drive_c, "Shortcuts", "Tarnwick.lnk")

    def unix(self, name):
        return os.path.join(self.sandbox.install, *name.split("\\"))

    def record(self, **values):
        """Writes the install record anew; a value of None is left out, and
        no values at all leaves the key missing."""
        text = f"[-{RECORD_KEY}]\n\n[{SESSION_MANAGER}]\n\"PendingFileRenameOperations\"=-\n\n"
        if values:
            text += f"[{RECORD_KEY}]\n"
            for name, value in values.items():
                if value is not None:
                    text += f'"{name}"="' + value.replace("\\", "\\\\").replace("\n", "\\n") + '"\n'
        self.sandbox.regedit(text)

    def version(self, name):
        if name:
            self.sandbox.regedit(f'[{APP_DEFAULTS}]\n"Version"="{name}"\n')
        else:
            self.sandbox.regedit(f"[-{APP_DEFAULTS}]\n")

    def calls(self):
        if not os.path.exists(self.sandbox.log):
            return []
        with open(self.sandbox.log) as f:
            return f.read().splitlines()

    def pending_paths(self):
        return [source for source, _ in self.sandbox.pending_deletions()]

    def expect_program_files_pending_on_nt(self, names=PROGRAM_FILES):
        self.assertEqual(self.sandbox.pending_deletions(),
                         [("\\??\\C:\\Tarnwick\\" + n, "") for n in names])

    def expect_nothing_done(self, run):
        self.assertEqual(run.status, 0)
        # The box was shown and answered: a run that ends without one does
        # nothing too, but was never asked.
        self.assertEqual(run.captions, [CAPTION], run.errors)
        self.assertEqual(run.texts, [CONFIRM_TEXT], run.errors)
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.sandbox.trashed(), [])
        self.assertEqual(self.pending_paths(), [])
        self.assertFalse(os.path.exists(self.sandbox.wininit))
        for name in PROGRAM_FILES + self.listed + self.unlisted:
            self.assertTrue(os.path.exists(self.unix(name)), name)
        self.assertTrue(os.path.exists(self.shortcut))

    def expect_recycled(self, names, shortcut=True):
        expected = [self.unix(n) for n in names] + ([self.shortcut] if shortcut else [])
        self.assertEqual(self.sandbox.trashed(), sorted(os.path.realpath(p) for p in expected))
        for path in expected:
            self.assertFalse(os.path.exists(path), path)

    def expect_unregistered_first(self):
        calls = self.calls()
        self.assertIn("DllUnregisterServer", calls)
        # The library saw its whole folder: nothing had moved yet.
        folder = calls[calls.index("DllUnregisterServer") + 1].split()
        for name in ["readme.txt", "data", "holmex.dll", "quarvo.dll", "qvdriv.exe"]:
            self.assertIn(name, folder)
        self.assertEqual(calls[-1], "detach freed")

    def restart(self):
        subprocess.run(["wineboot", "-r"], env=self.sandbox.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def expect_restart_deletes_program_files_only(self):
        self.restart()
        for name in PROGRAM_FILES:
            self.assertFalse(os.path.exists(self.unix(name)), name)
        for name in self.unlisted:
            self.assertTrue(os.path.exists(self.unix(name)), name)

    # Yes, on each road of the deletion at restart.

    def test_yes_on_nt(self):
        run = Run(self.sandbox, ["y"])
        self.assertEqual(run.status, 0)
        self.assertEqual(run.captions, [CAPTION, CAPTION])
        self.assertEqual(run.texts, [CONFIRM_TEXT, CLOSING_TEXT])
        self.expect_unregistered_first()
        self.expect_recycled(self.listed)
        self.expect_program_files_pending_on_nt()
        self.assertFalse(os.path.exists(self.sandbox.wininit))
        self.assertIn("InstallDir", self.sandbox.exported(RECORD_KEY))
        self.expect_restart_deletes_program_files_only()

    def yes_without_nt(self, version):
        """The restart-file road, in the short folder and in long ones."""
        try:
            for folder in ["C:\\Tarnwick"] + LONG_FOLDERS:
                with self.subTest(folder=folder):
                    self.sandbox.use_folder(folder)
                    self.setUp()
                    self.yes_in_restart_file(version)
        finally:
            self.sandbox.use_folder("C:\\Tarnwick")

    def yes_in_restart_file(self, version):
        with open(self.sandbox.wininit, "w", newline="") as f:
            f.write(OTHER_WININIT)
        self.version(version)
        run = Run(self.sandbox, ["Return"])
        self.assertEqual(run.status, 0)
        closing = self.sandbox.folder + "\\qvdriv.exe will be deleted when you reboot Windows."
        self.assertEqual(run.texts, [CONFIRM_TEXT, closing])
        self.expect_unregistered_first()
        self.expect_recycled(self.listed)
        self.assertEqual(self.pending_paths(), [])
        with open(self.sandbox.wininit, newline="") as f:
            text = f.read()
        self.assertTrue(text.startswith(OTHER_WININIT.split("; a comment")[0]), text)
        lines = text.replace("\r\n", "\n").split("\n")
        others = OTHER_WININIT.replace("\r\n", "\n").split("\n")
        for line in others:
            self.assertIn(line, lines)
        # Our three lines, each one that Windows 95 carries out, for its
        # program file; the restart then deletes exactly those three. The
        # header they were parked under before they counted stays as a
        # comment, ";Renam_]", which carries nothing out.
        ours = [line for line in lines if line and line not in others and line != ";Renam_]"]
        self.assertIn(";Renam_]", lines)
        self.assertEqual(len(ours), 3, text)
        for line, name in zip(ours, PROGRAM_FILES):
            self.assertTrue(is_dos_line(line), line)
            self.assertTrue(line.lower().endswith("\\" + name), line)
        self.expect_restart_deletes_program_files_only()

    def test_yes_on_windows_95(self):
        self.yes_without_nt("win95")

    def test_yes_on_win32s(self):
        self.yes_without_nt("win31")

    # Answers that end the run with nothing done.

    def test_no_cancel_and_escape_do_nothing(self):
        # Cancel: the third button, reached with the Tab key.
        for keys in ("n", "Escape", "Tab Tab space"):
            with self.subTest(keys=keys):
                self.setUp()
                self.expect_nothing_done(Run(self.sandbox, [keys]))

    # Records that are missing, partial or odd; each answered Yes.

    def yes(self):
        run = Run(self.sandbox, ["y"])
        self.assertEqual(run.status, 0)
        return run

    def test_record_variants(self):
        full = dict(InstallDir="C:\\Tarnwick", InstallFiles=";".join(self.listed),
                    InstallShortcut="C:\\Shortcuts\\Tarnwick.lnk")
        closing = [CONFIRM_TEXT, CLOSING_TEXT]
        cases = [
            # name, record, recycled listed files, shortcut recycled, boxes
            ("key_missing", {}, [], False, [CONFIRM_TEXT]),
            ("files_missing", dict(full, InstallFiles=None, InstallShortcut=None), [], False, closing),
            ("shortcut_missing", dict(full, InstallShortcut=None), [], False, closing),
            ("empty_list", dict(full, InstallFiles=""), [], True, closing),
            ("odd_separators", dict(full, InstallFiles=";readme.txt;;data\\table.dat;"), self.listed, True,
             closing),
            ("folder_with_separator", dict(full, InstallDir="C:\\Tarnwick\\"), self.listed, True, closing),
            # A folder that is not used: the product stays as it is, its
            # shortcut included.
            ("empty_folder", dict(full, InstallDir=""), [], False, [CONFIRM_TEXT]),
            ("relative_folder", dict(full, InstallDir=".", InstallShortcut="keep.txt"), [], False,
             [CONFIRM_TEXT]),
            ("device_form_folder", dict(full, InstallDir="\\\\?\\C:\\Tarnwick"), [], False, [CONFIRM_TEXT]),
            ("missing_listed_file", dict(full, InstallFiles="readme.txt;gone.txt;data\\table.dat"),
             self.listed, True, closing),
        ]
        for name, record, recycled, shortcut, texts in share_of(cases):
            with self.subTest(name):
                self.setUp()
                self.record(**record)
                run = self.yes()
                self.assertEqual(run.texts, texts)
                # The product library unregisters the product (and takes it
                # out of Windows' list) only where its folder is used; else
                # it is not even loaded.
                scheduled = texts == closing
                if scheduled:
                    self.assertIn("DllUnregisterServer", self.calls())
                else:
                    self.assertEqual(self.calls(), [])
                self.expect_recycled(recycled, shortcut)
                self.assertEqual(self.pending_paths(),
                                 ["\\??\\C:\\Tarnwick\\" + n for n in PROGRAM_FILES] if scheduled else [])
                for n in self.unlisted:
                    self.assertTrue(os.path.exists(self.unix(n)), n)

    def test_library_without_unregistration_or_missing(self):
        for library in ("bare", "none"):
            with self.subTest(library):
                self.setUp()
                target = os.path.join(self.sandbox.install, "quarvo.dll")
                os.remove(target)
                if library == "bare":
                    shutil.copy(os.path.join(BARE_DIR, "quarvo.dll"), target)
                run = self.yes()
                self.assertEqual(run.texts, [CONFIRM_TEXT, CLOSING_TEXT])
                self.assertNotIn("DllUnregisterServer", self.calls())
                self.expect_recycled(self.listed)
                # A library that is not there is not scheduled.
                self.expect_program_files_pending_on_nt(
                    PROGRAM_FILES if library == "bare" else ["holmex.dll", "qvdriv.exe"])

    # The closing message promises only what the restart carries out, for
    # install folders that a record may name, on both roads: it shows exactly
    # when the restart deletes the qvdriv.exe that it names. Wine carries out
    # what Windows passes over, so the test holds the lines to the 8.3 rule
    # and the paths to drives that the restart reaches itself: no network,
    # no CD and, on NT, no substituted letter, which does not exist yet when
    # Windows works through its pending list. The product library
    # unregisters the product only where the uninstall can remove it.

    def test_closing_message_only_for_what_the_restart_deletes(self):
        network, cd = "N:", "E:"
        self.sandbox.map_drives({"N": "network", "E": "cdrom"})
        share = self.sandbox.share_drive_c()
        cases = [
            # name, InstallDir, where the product lies, message, unregistered
            # (None: either, so long as the restart bears it out; a pair:
            # on NT, on Windows 95)
            ("ordinary", "C:\\Program Files\\Tarnwick", "C:\\Program Files\\Tarnwick", True, True),
            ("trailing_blanks", "C:\\Tarnwick   ", "C:\\Tarnwick", None, None),
            ("trailing_dots", "C:\\Tarnwick...", "C:\\Tarnwick", None, None),
            ("missing_folder", "C:\\Nowhere", "C:\\Tarnwick", False, False),
            ("tab", "C:\\Tarn\twick", "C:\\Tarnwick", False, False),
            ("line_break", "C:\\Tarnwick\n", "C:\\Tarnwick", None, None),
            ("forward_slashes", "C:/Apps/Tarnwick", "C:\\Apps\\Tarnwick", True, True),
            ("doubled_at_the_start", "C:\\\\Tarnwick", "C:\\Tarnwick", None, None),
            ("doubled_in_the_middle", "C:\\Apps\\\\Tarnwick", "C:\\Apps\\Tarnwick", None, None),
            ("doubled_at_the_end", "C:\\Tarnwick\\\\", "C:\\Tarnwick", None, None),
            ("unc_folder", share + "\\Tarnwick", "C:\\Tarnwick", False, False),
            ("network_drive", network + "\\Tarnwick", "C:\\Tarnwick", False, False),
            ("cd_rom_drive", cd + "\\Tarnwick", "C:\\Tarnwick", False, False),
            # Windows 95 has no means to tell such a letter from a drive's.
            ("substituted_letter", "X:\\Tarnwick", "C:\\Tarnwick", (False, True), (False, True)),
            # The library is not beside the program that runs.
            ("program_alone_missing", "C:\\Tarnwick", "C:\\Tarnwick", False, None),
        ]
        roads = (("nt", None), ("windows_95", "win95"))
        # CTest runs the table in shares side by side (qvdriv_python_cases).
        try:
            for (name, record_dir, folder, shows, unregisters), (road, version) in share_of(
                    (case, road) for case in cases for road in roads):
                with self.subTest(name, road=road):
                    self.sandbox.use_folder(folder)
                    self.setUp()
                    on_road = (lambda v: v[0 if version is None else 1] if isinstance(v, tuple) else v)
                    unreachable = [network, cd] + (["X:"] if version is None else [])
                    self.schedule_and_restart(name, record_dir, version, on_road(shows),
                                              on_road(unregisters), unreachable)
        finally:
            self.sandbox.use_folder("C:\\Tarnwick")

    def restart_files(self):
        """WININIT.INI in the Windows folder, in whatever letter case it has
        (the program makes it in capitals)."""
        folder = os.path.join(self.sandbox.drive_c, "windows")
        return [os.path.join(folder, n) for n in os.listdir(folder) if n.lower() == "wininit.ini"]

    def schedule_and_restart(self, name, record_dir, version, shows, unregisters, unreachable):
        s = self.sandbox
        for path in self.restart_files():
            os.remove(path)
        self.record(InstallDir=record_dir, InstallFiles=";".join(self.listed),
                    InstallShortcut="C:\\Shortcuts\\Tarnwick.lnk")
        self.version(version)
        program = None
        if name == "program_alone_missing":
            runner = os.path.join(s.drive_c, "Runner")
            os.makedirs(runner, exist_ok=True)
            shutil.move(self.unix("qvdriv.exe"), os.path.join(runner, "qvdriv.exe"))
            program = "C:\\Runner\\qvdriv.exe"
        there = {n: os.path.exists(self.unix(n)) for n in PROGRAM_FILES}

        if name == "substituted_letter":
            s.substitute_letter("X")
        try:
            run = Run(s, ["Return"], program)
            self.assertEqual(run.status, 0)
            self.assertEqual(run.texts[0], CONFIRM_TEXT)
            shown = len(run.texts) == 2
            if shown:
                self.assertTrue(run.texts[1].endswith("qvdriv.exe will be deleted when you reboot Windows."),
                                run.texts)
            if unregisters is not None:
                self.assertEqual("DllUnregisterServer" in self.calls(), unregisters, self.calls())

            # What was scheduled: on a drive that the restart reaches only,
            # and on Windows 95 in lines that it reads.
            lines = []
            for path in self.restart_files():
                with open(path, newline="", errors="replace") as f:
                    lines += [line for line in f.read().splitlines() if line.startswith("NUL=")]
            for line in lines:
                self.assertTrue(is_dos_line(line), line)
            for path in [line[4:] for line in lines] + [p[4:] for p in self.pending_paths()]:
                self.assertFalse(path[:2] in ("\\\\", "//", "\\/", "/\\") or path.upper().startswith("UNC\\"),
                                 path)
                self.assertNotIn(path[:2].upper(), unreachable, path)

            self.restart()
        finally:
            s.remove_letter("X")
        deleted = {n: there[n] and not os.path.exists(self.unix(n)) for n in PROGRAM_FILES}
        self.assertEqual(shown, deleted["qvdriv.exe"], run.texts)
        if shows is not None:
            self.assertEqual(shown, shows, run.texts)
        if name == "ordinary":
            self.assertEqual(deleted, {n: True for n in PROGRAM_FILES})
        if name == "program_alone_missing":
            self.assertTrue(deleted["holmex.dll"] and deleted["quarvo.dll"], deleted)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
