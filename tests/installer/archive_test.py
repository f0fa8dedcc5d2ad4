#!/usr/bin/env python3
"""The release archive: CPack run on the built tree, into a folder of the
test's own, and the archive read back.

Usage: archive_test.py CPACK_CONFIG VERSION SOURCE_DIR QVDRIV_EXE
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

CONFIG, VERSION, SOURCE, EXE = sys.argv[1:5]
NAME = f"qvdriv-{VERSION}-win32"
SHIPPED = {
    "qvdriv.exe": EXE,
    "README.md": os.path.join(SOURCE, "README.md"),
    "docs/integration.md": os.path.join(SOURCE, "docs", "integration.md"),
    "docs/confirmation-box.png": os.path.join(SOURCE, "docs", "confirmation-box.png"),
    "docs/closing-message-box.png": os.path.join(SOURCE, "docs", "closing-message-box.png"),
    "examples/installer/tarnwick.nsi": os.path.join(SOURCE, "examples", "installer", "tarnwick.nsi"),
}


class ReleaseArchive(unittest.TestCase):
    def test_holds_the_shipped_files_and_its_sum_is_printed(self):
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run(["cpack", "--config", CONFIG, "-B", folder], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            archive = os.path.join(folder, NAME + ".zip")
            with open(archive, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            self.assertIn(f"SHA-256 {digest}  {NAME}.zip", run.stdout)
            with open(archive + ".sha256") as f:
                self.assertEqual(f.read(), f"{digest}  {NAME}.zip\n")

            with zipfile.ZipFile(archive) as z:
                files = {n for n in z.namelist() if not n.endswith("/")}
                self.assertEqual(files, {f"{NAME}/{n}" for n in SHIPPED})
                for name, source in SHIPPED.items():
                    with open(source, "rb") as f:
                        self.assertEqual(z.read(f"{NAME}/{name}"), f.read(), name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
