"""A Wine prefix, a HOME and an X display of a test run's own, and the ways
the end-to-end tests read what a run left there: the registry, the pending
deletions, the trash (Wine's Recycle Bin) and the message boxes' texts."""

import os
import re
import shutil
import subprocess
import tempfile
import urllib.parse

SESSION_MANAGER = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager"


def z_path(path):
    """A Unix path as Windows programs under Wine reach it."""
    return "Z:" + path.replace("/", "\\")


class WineSandbox:
    """The prefix, HOME, display and Wine server of this run.

    tag names the temporary folder; dll_overrides are added to the ones every
    run has."""

    def __init__(self, tag, dll_overrides=""):
        self.root = tempfile.mkdtemp(prefix=f"qvdriv-{tag}.")
        self.home = os.path.join(self.root, "home")
        self.prefix = os.path.join(self.root, "prefix")
        os.makedirs(os.path.join(self.home, ".local", "share"))
        os.makedirs(self.prefix)
        overrides = "mscoree,mshtml=" + (";" + dll_overrides if dll_overrides else "")
        self.env = dict(os.environ, HOME=self.home, WINEPREFIX=self.prefix, WINEARCH="win32",
                        WINEDEBUG="-all", WINEDLLOVERRIDES=overrides)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            self.env.pop(name, None)
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.env["DISPLAY"] = ":" + self.xvfb.stdout.readline().decode().strip()
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.run("wineboot", "-i", check=True)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.trash = os.path.join(self.home, ".local", "share", "Trash")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, *args, env=None, check=False):
        """Runs a Wine command, its output through a file: a desktop process
        that Wine starts on the way would hold a pipe open."""
        with tempfile.TemporaryFile(mode="w+", errors="replace") as out:
            status = subprocess.run(list(args), env=env or self.env, stdout=out, stderr=out).returncode
            out.seek(0)
            text = out.read()
        if check and status != 0:
            raise subprocess.CalledProcessError(status, list(args), text)
        return status, text

    def regedit(self, text):
        path = os.path.join(self.root, "import.reg")
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write("REGEDIT4\n\n" + text)
        self.run("wine", "regedit", "/S", z_path(path), check=True)

    def exported(self, key):
        """The key as `reg export` writes it; empty where it writes nothing."""
        path = os.path.join(self.root, "export.reg")
        if os.path.exists(path):
            os.remove(path)
        self.run("wine", "reg", "export", key, z_path(path), "/y")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-16")

    def pending_deletions(self):
        """PendingFileRenameOperations, as (source, target) pairs."""
        text = self.exported(SESSION_MANAGER)
        # The key is in every prefix: no export is a broken run, not an empty list.
        if not text:
            raise RuntimeError("reg export of the Session Manager key wrote nothing")
        text = text.replace("\\\r\n", "").replace("\r\n", "\n")
        for line in text.split("\n"):
            if line.startswith('"PendingFileRenameOperations"=hex(7):'):
                data = bytes(int(b, 16) for b in line.split(":", 1)[1].split(",") if b.strip())
                names = data.decode("utf-16-le").split("\0")
                while names and names[-1] == "":
                    names.pop()
                return list(zip(names[0::2], names[1::2] + [""] * (len(names) % 2)))
        return []

    def trashed(self):
        """Original paths (Unix, real) of what sits in the trash."""
        info = os.path.join(self.trash, "info")
        paths = []
        for name in sorted(os.listdir(info)) if os.path.isdir(info) else []:
            with open(os.path.join(info, name)) as f:
                for line in f:
                    if line.startswith("Path="):
                        paths.append(os.path.realpath(urllib.parse.unquote(line[5:].strip())))
        return sorted(paths)


def box_texts(trace):
    """The texts of the message boxes shown, from a WINEDEBUG=trace+msgbox log."""
    return [line.split('L"', 1)[1].rsplit('"', 1)[0].replace("\\\\", "\\")
            for line in trace.splitlines() if "MSGBOX_OnInit" in line and 'L"' in line]


# A part of a path in 8.3 form: one to eight characters, then a dot and one
# to three more or nothing, none a blank, a control character or one that
# DOS keeps for itself.
DOS_NAME = re.compile(r'[^\x00-\x20"*+,./:;<=>?\[\\\]|]{1,8}(\.[^\x00-\x20"*+,./:;<=>?\[\\\]|]{1,3})?')


def is_short_form(path):
    """A drive path each of whose parts is an 8.3 name, as Windows 95 needs
    in its restart file before its long names are loaded."""
    parts = path.split("\\")
    return re.fullmatch(r"[A-Za-z]:", parts[0]) is not None and all(
        DOS_NAME.fullmatch(p) for p in parts[1:])
