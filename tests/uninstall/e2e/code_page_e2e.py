#!/usr/bin/env python3
"""qvdriv.exe /Uninstall on Japanese Windows, whose ANSI code page (932)
writes many letters in two bytes, the second of which may be a backslash:
表 is 95 5C, ソ is 83 5C. Install folders of such letters, in a Wine prefix
whose ANSI code page is 932 (a Japanese locale made for the run), on both
roads of the deletion at restart, each answered Yes and then restarted.

Usage: code_page_e2e.py QVDRIV_EXE DOUBLE_DIR BARE_DOUBLE_DIR [unittest args]
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uninstall_e2e as e2e  # noqa: E402
from wine_sandbox import WineSandbox, is_short_form, share_of  # noqa: E402

CODE_PAGE = 932
# Folders whose last letter ends in the byte 5C, and one that holds such a
# letter inside; each with a neighbour beside it whose name is the folder's
# and a listed name run together, as a join that takes the 5C for a
# separator would make it.
FOLDERS = [
    ("C:\\データ表", "C:\\データ表readme.txt"),
    ("C:\\ソ", "C:\\ソreadme.txt"),
    ("C:\\ソフト\\Tarnwick", "C:\\ソフト\\Tarnwickreadme.txt"),
]
LISTED = ["readme.txt", "data\\table.dat"]
UNLISTED = ["keep.txt", "data\\keep.dat"]
SHORTCUT = "C:\\Shortcuts\\Tarnwick.lnk"


class JapaneseSandbox(e2e.Sandbox):
    """The run's Wine sandbox in a Japanese locale."""

    def __init__(self):  # pylint: disable=super-init-not-called
        WineSandbox.__init__(self, "e2e-cp932", locale="ja_JP")
        self.log = os.path.join(self.root, "calls.log")
        self.use_folder(FOLDERS[0][0])


class DoubleByteFolders(unittest.TestCase):
    sandbox = None

    @classmethod
    def setUpClass(cls):
        cls.sandbox = JapaneseSandbox()

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    def lay(self, folder, neighbour):
        """The installation in folder, the neighbour's file, the shortcut,
        the record, an empty trash and no restart state."""
        s = self.sandbox
        s.use_folder(folder)
        for path in (s.install, s.unix(neighbour), s.unix("C:\\Shortcuts"), s.trash, s.log, s.restart_file()):
            if path and os.path.isdir(path):
                shutil.rmtree(path)
            elif path and os.path.exists(path):
                os.remove(path)
        os.makedirs(os.path.join(s.install, "data"))
        os.makedirs(s.unix("C:\\Shortcuts"))
        for sub in ("files", "info"):
            os.makedirs(os.path.join(s.trash, sub))
        shutil.copy(e2e.EXE, os.path.join(s.install, "qvdriv.exe"))
        shutil.copy(os.path.join(e2e.DOUBLE_DIR, "quarvo.dll"), os.path.join(s.install, "quarvo.dll"))
        for path in [folder + "\\" + n for n in ["holmex.dll"] + LISTED + UNLISTED] + [neighbour, SHORTCUT]:
            with open(s.unix(path), "w") as f:
                f.write(path + "\n")
        record = {"InstallDir": folder, "InstallFiles": ";".join(LISTED), "InstallShortcut": SHORTCUT}
        s.regedit(f"[-{e2e.RECORD_KEY}]\n\n[{e2e.SESSION_MANAGER}]\n\"PendingFileRenameOperations\"=-\n\n"
                  f"[{e2e.RECORD_KEY}]\n" +
                  "".join(f'"{k}"="' + v.replace("\\", "\\\\") + '"\n' for k, v in record.items()))

    def version(self, name):
        if name:
            self.sandbox.regedit(f'[{e2e.APP_DEFAULTS}]\n"Version"="{name}"\n')
        else:
            self.sandbox.regedit(f"[-{e2e.APP_DEFAULTS}]\n")

    def restart_lines(self):
        """The NUL= lines of the restart file, read in the code page."""
        path = self.sandbox.restart_file()
        if not path:
            return []
        with open(path, "rb") as f:
            text = f.read().decode(f"cp{CODE_PAGE}")
        return [line for line in text.splitlines() if line.startswith("NUL=")]

    def test_prefix_has_code_page_932(self):
        # Otherwise every folder here would be single bytes, and prove nothing.
        self.assertEqual(self.sandbox.ansi_code_page(), CODE_PAGE)

    def test_yes_removes_the_product_and_leaves_the_neighbour(self):
        s = self.sandbox
        self.assertEqual(s.ansi_code_page(), CODE_PAGE)
        roads = (("nt", None), ("windows_95", "win95"))
        # CTest runs the table in shares side by side (qvdriv_python_cases).
        for (folder, neighbour), (road, version) in share_of((f, r) for f in FOLDERS for r in roads):
            with self.subTest(folder=folder, road=road):
                self.lay(folder, neighbour)
                self.version(version)
                run = e2e.Run(s, ["y"])
                self.assertEqual(run.status, 0)
                # The listed files and the shortcut went to the Recycle
                # Bin, and nothing else: not the neighbour's file.
                self.assertTrue(os.path.exists(s.unix(neighbour)))
                recycled = [s.unix(folder + "\\" + n) for n in LISTED] + [s.unix(SHORTCUT)]
                self.assertEqual(s.trashed(), sorted(os.path.realpath(p) for p in recycled))
                self.assertEqual(run.texts, [e2e.CONFIRM_TEXT,
                                             folder + "\\qvdriv.exe will be deleted when you reboot Windows."])
                pending = [source for source, _ in s.pending_deletions()]
                lines = self.restart_lines()
                if version:
                    self.assertEqual(pending, [])
                    self.assertEqual(len(lines), 3, lines)
                    for line, name in zip(lines, e2e.PROGRAM_FILES):
                        # The rule of Windows 95, which Wine does not keep.
                        self.assertTrue(is_short_form(line[4:], CODE_PAGE), line)
                        self.assertTrue(line.lower().endswith("\\" + name), line)
                else:
                    self.assertEqual(lines, [])
                    self.assertEqual(pending, ["\\??\\" + folder + "\\" + n for n in e2e.PROGRAM_FILES])
                subprocess.run(["wineboot", "-r"], env=s.env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for name in e2e.PROGRAM_FILES:
                    self.assertFalse(os.path.exists(s.unix(folder + "\\" + name)), name)
                for name in UNLISTED:
                    self.assertTrue(os.path.exists(s.unix(folder + "\\" + name)), name)
                self.assertTrue(os.path.exists(s.unix(neighbour)))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
