#!/usr/bin/env python3
"""The Wine sandbox of a test's own: whatever the test changes through it,
as root even, stays in it, and the run's template, which every such sandbox
lays, stays as it was.

Usage: sandbox_test.py [unittest args] (through tools/test.sh, which makes
the template)
"""

import hashlib
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_sandbox import TEMPLATE, WineSandbox  # noqa: E402

# Files of the template's system folder that the test changes, each one way.
WRITTEN, EMPTIED, REMOVED, RENAMED, CHMODDED = "notepad.exe", "winemine.exe", "write.exe", "winver.exe", "clock.exe"
REGISTRY_KEY = r"HKLM\Software\QvdrivSandboxCheck"


def state(folder):
    """Every name below folder with its kind, mode, size, time, inode and
    links (a hard link to a file changes its count), a link's target."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (
                info.st_mode, info.st_size, info.st_mtime_ns, info.st_ino, info.st_nlink,
                os.readlink(path) if os.path.islink(path) else None)
    return found


def digest(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


class TemplateStays(unittest.TestCase):
    def test_what_the_test_changes_stays_in_its_sandbox(self):
        if not os.environ.get(TEMPLATE):
            self.skipTest("no template: run through tools/test.sh")
        template = os.path.join(os.environ[TEMPLATE], "prefix")
        system = os.path.join(template, "drive_c", "windows", "system32")
        before = state(template)
        contents = {name: digest(os.path.join(system, name)) for name in (WRITTEN, EMPTIED, CHMODDED)}
        registry = digest(os.path.join(template, "system.reg"))

        sandbox = WineSandbox("template-check")
        try:
            own = os.path.join(sandbox.drive_c, "windows", "system32")
            with open(os.path.join(own, WRITTEN), "r+b") as f:
                f.write(b"changed in place")
            os.truncate(os.path.join(own, EMPTIED), 0)
            os.remove(os.path.join(own, REMOVED))
            os.rename(os.path.join(own, RENAMED), os.path.join(own, "renamed.exe"))
            os.chmod(os.path.join(own, CHMODDED), 0o600)
            os.utime(os.path.join(own, CHMODDED), (0, 0))
            shutil.rmtree(os.path.join(sandbox.drive_c, "windows", "Fonts"))
            with open(os.path.join(own, "new.dll"), "wb") as f:
                f.write(b"new")
            # Through Wine too: a key, and the registry saved as the server ends.
            sandbox.run("wine", "reg", "add", REGISTRY_KEY, "/v", "Left", "/d", "here", "/f", check=True)
            sandbox.run("wineserver", "-k")
            sandbox.run("wineserver", "-w")

            # The sandbox has what the test did ...
            with open(os.path.join(own, WRITTEN), "rb") as f:
                self.assertEqual(f.read(16), b"changed in place")
            self.assertEqual(os.path.getsize(os.path.join(own, EMPTIED)), 0)
            self.assertFalse(os.path.exists(os.path.join(own, REMOVED)))
            self.assertTrue(os.path.exists(os.path.join(own, "renamed.exe")))
            self.assertNotEqual(digest(os.path.join(sandbox.prefix, "system.reg")), registry)
            # ... and the template has none of it.
            self.assertEqual(state(template), before)
            self.assertEqual({name: digest(os.path.join(system, name)) for name in contents}, contents)
            self.assertEqual(digest(os.path.join(template, "system.reg")), registry)
        finally:
            sandbox.close()
        self.assertFalse(os.path.exists(sandbox.root))
        self.assertEqual(state(template), before)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
