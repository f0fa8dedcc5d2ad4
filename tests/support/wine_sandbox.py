"""A Wine prefix, a HOME and an X display, and the ways to read what a run of
the program left there: the registry, the pending deletions, the restart
file, the trash (Wine's Recycle Bin) and the message boxes' texts.

The end-to-end tests take a prefix, HOME and display of their own, made for
the run and removed after it; the run command (tools/run-sample.py) takes the
project's persistent prefix with the user's HOME and, when there is one, the
user's display. Both go through WineSandbox.

A sandbox of its own lays the run's template prefix when there is one
(QVDRIV_PREFIX_TEMPLATE, which tools/test.sh makes once per build folder and
Wine version): it takes a second where `wineboot -i` takes ten, so that every test case can have a
prefix of its own and the cases can run side by side. In a mount namespace
of the test's own (isolate) the prefix is an overlay on the template: the
template's 590 MB, 532 of them Wine's DLLs, are read from the one template,
and what the test changes lands in the sandbox's own folder (the template
stays as it was, whatever the test writes); elsewhere it is a copy.

A test isolated runs in a PID and mount namespace of its own (unshare, as
root or in a user namespace of its own): whatever it starts, Wine servers,
their services and X servers included, ends with it, stopped or not; what it
mounts (the overlay, a bind mount) is in no other table and ends with it
too; its temporary folder (TMPDIR) is removed once nothing of it runs.

As a command (for tools/test.sh and CTest):
  wine_sandbox.py xvfb              starts an X server on a free display and
                                    prints its process id and display
                                    (`1234 :5`)
  wine_sandbox.py template FOLDER [win64]
                                    makes the template prefix in FOLDER
  wine_sandbox.py share FOLDER...   makes the templates' files of the same
                                    bytes one file (hard links between the
                                    templates, which nothing writes)
  wine_sandbox.py prefix FOLDER [win64]
                                    lays the run's template (or a new prefix
                                    where there is none) at FOLDER/prefix,
                                    for the HOME FOLDER/home
  wine_sandbox.py isolate [--root FOLDER] COMMAND...
                                    runs COMMAND isolated, with a TMPDIR of
                                    its own (FOLDER, which is then left for
                                    the caller to remove)
  wine_sandbox.py run COMMAND...    runs COMMAND isolated, in a prefix, HOME
                                    and display of its own (WINEPREFIX, HOME,
                                    QVDRIV_HOME, DISPLAY), removed afterwards
"""

import codecs
import ctypes
import hashlib
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import urllib.parse

SESSION_MANAGER = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager"
# The folder of a template prefix ("prefix") and the HOME it was made with
# ("home"), when the run has one; the 64-bit one's.
TEMPLATE = "QVDRIV_PREFIX_TEMPLATE"
TEMPLATE_64 = "QVDRIV_PREFIX_TEMPLATE64"
# The mount namespace that isolate made for the test: only there does a
# sandbox mount anything.
OWN_NAMESPACE = "QVDRIV_MOUNT_NAMESPACE"
# How a test is isolated on this machine, found once per run: "root",
# "user" (a user namespace of its own) or "none".
ISOLATION = "QVDRIV_ISOLATION"
NAMESPACE_WORDS = ["--pid", "--fork", "--kill-child", "--mount-proc", "--propagation", "private"]
# A Wine server ends this many seconds after its last program: a run that
# is stopped where nothing ends it leaves none for longer.
SERVER_PERSIST = "60"
# What the namespace's first process gives the rest to end on their own
# (an X server removes its lock file) before the kernel ends them.
GRACE_SECONDS = 3


def z_path(path):
    """A Unix path as Windows programs under Wine reach it."""
    return "Z:" + path.replace("/", "\\")


def start_xvfb():
    """Starts an X server and returns its process and display (":N").

    The server picks the display itself (-displayfd): one whose lock and
    socket files are not to be seen can still be held by a server in another
    root that shares the network, on its abstract socket."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    number = xvfb.stdout.readline().decode().strip()
    xvfb.stdout.close()
    if not number.isdigit():
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def make_template(folder, arch="win32"):
    """A prefix for sandboxes to lay: FOLDER/prefix, made with FOLDER/home
    for its HOME, its server ended so that its registry is all on disk."""
    home, prefix = os.path.join(folder, "home"), os.path.join(folder, "prefix")
    os.makedirs(os.path.join(home, ".local", "share"), exist_ok=True)
    env = dict(os.environ, HOME=home, WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY"):
        env.pop(name, None)
    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    # The HOME that the profile's links lead to, should the folder move.
    with open(os.path.join(folder, "made-with"), "w") as f:
        f.write(home)


def share_files(folders, smallest=64 * 1024):
    """Makes the files of the same bytes in the folders one file, by hard
    links: the 64-bit template's 32-bit DLLs are the 32-bit one's. Only for
    templates, which no test writes (an overlay only reads them, a copy
    copies); returns the bytes saved."""
    by_size = {}
    for top in folders:
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                if stat.S_ISREG(info.st_mode) and info.st_size >= smallest:
                    by_size.setdefault(info.st_size, []).append((path, info))
    saved = 0
    for paths in by_size.values():
        if len(paths) < 2:
            continue
        first_of = {}
        for path, info in paths:
            with open(path, "rb") as f:
                digest = hashlib.file_digest(f, "sha256").digest()
            first, known = first_of.setdefault(digest, (path, info))
            if first == path or (known.st_dev, known.st_ino) == (info.st_dev, info.st_ino) \
                    or known.st_dev != info.st_dev or known.st_mode != info.st_mode:
                continue
            link = path + ".qvdriv-link"
            os.link(first, link)
            os.replace(link, path)
            saved += info.st_size
    return saved


def in_user_namespace():
    """Whether this process's root is another user's (a user namespace)."""
    try:
        with open("/proc/self/uid_map") as f:
            return f.read().split() != ["0", "0", "4294967295"]
    except OSError:
        return False


def mount_namespace():
    try:
        return os.readlink("/proc/self/ns/mnt")
    except OSError:
        return None


def in_own_namespace():
    """Whether this process runs in the mount namespace that isolate made
    for its test, where it may mount."""
    return mount_namespace() is not None and os.environ.get(OWN_NAMESPACE) == mount_namespace()


def lay_template(template, folder):
    """The template (its prefix and the HOME that made it) laid at folder,
    as FOLDER/prefix and FOLDER/home: in a mount namespace of the test's own
    an overlay on the template, whose changes go to FOLDER.layers; elsewhere
    a copy. The prefix and the HOME are on one file system, as Wine's
    Recycle Bin needs (it moves a file into the HOME's trash). Wine links
    the profile's folders (Desktop, Documents, ...) to the HOME that made
    the prefix, and these links now lead to FOLDER/home."""
    if not (in_own_namespace() and overlay(template, folder)):
        if os.path.isdir(folder):
            os.rmdir(folder)
        subprocess.run(["cp", "-a", template, folder], check=True)
    made_with, home = os.path.join(template, "home"), os.path.join(folder, "home")
    if os.path.exists(os.path.join(template, "made-with")):
        with open(os.path.join(template, "made-with")) as f:
            made_with = f.read()
    for top, folders, files in os.walk(os.path.join(folder, "prefix", "drive_c", "users")):
        for name in folders + files:
            link = os.path.join(top, name)
            target = os.readlink(link) if os.path.islink(link) else ""
            if target == made_with or target.startswith(made_with + os.sep):
                os.remove(link)
                os.symlink(home + target[len(made_with):], link)
    return os.path.join(folder, "prefix"), home


def overlay(lower, folder):
    """Mounts an overlay on lower at folder (made where it is not), its
    changes in FOLDER.layers; False where it cannot be mounted."""
    layers = folder + ".layers"
    upper, work = os.path.join(layers, "upper"), os.path.join(layers, "work")
    for path in (upper, work, folder):
        os.makedirs(path, exist_ok=True)
    options = f"lowerdir={lower},upperdir={upper},workdir={work}"
    # A folder of the template moves as a whole (the Recycle Bin's rename).
    options += ",userxattr" if in_user_namespace() else ",redirect_dir=on"
    made = subprocess.run(["mount", "-t", "overlay", "overlay", "-o", options, folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if made:
        # Mounted is not yet writable: in a user namespace the upper layer
        # may refuse the owner of what is written.
        probe = os.path.join(folder, ".qvdriv-probe")
        try:
            with open(probe, "w"):
                pass
            os.remove(probe)
        except OSError:
            subprocess.run(["umount", "-l", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            made = False
    if not made:
        shutil.rmtree(layers, ignore_errors=True)
    return made


def mounts_below(folder):
    """The mount points at or below folder, the deepest first."""
    folder = os.path.realpath(folder)
    found = []
    try:
        with open("/proc/self/mountinfo") as f:
            for line in f:
                point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
                if point == folder or point.startswith(folder + os.sep):
                    found.append(point)
    except OSError:
        pass
    return sorted(found, key=len, reverse=True)


def remove_folder(folder):
    """Removes folder, never through a mount: what is mounted below it is
    taken off first."""
    for point in mounts_below(folder):
        subprocess.run(["umount", "-l", point], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if mounts_below(folder):
        raise RuntimeError(f"{folder}: still mounted below, not removed")
    shutil.rmtree(folder, ignore_errors=True)


def lay_prefix(folder, arch="win32"):
    """A prefix and a HOME in folder (FOLDER/prefix, FOLDER/home): the run's
    template of its kind laid there, or where the run has none a new one
    (wineboot -i)."""
    template = os.environ.get(TEMPLATE_64 if arch == "win64" else TEMPLATE)
    if template:
        lay_template(template, folder)
        return
    prefix, home = os.path.join(folder, "prefix"), os.path.join(folder, "home")
    os.makedirs(os.path.join(home, ".local", "share"), exist_ok=True)
    env = dict(os.environ, HOME=home, WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def unshare_words(kind):
    return ["unshare"] + (["--user", "--map-root-user"] if kind == "user" else []) + NAMESPACE_WORDS


def isolation_words():
    """unshare's words that isolate a test here, or None where this machine
    allows no namespaces (no root, no user namespaces): found once, and
    handed on to the run's tests in QVDRIV_ISOLATION."""
    kind = os.environ.get(ISOLATION)
    if kind is None:
        kind = "none"
        for candidate in (["root"] if os.geteuid() == 0 else []) + ["user"]:
            if subprocess.run(unshare_words(candidate) + ["true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                kind = candidate
                break
        os.environ[ISOLATION] = kind
    return None if kind == "none" else unshare_words(kind)


def die_with_parent():
    """In a child before its exec: it gets SIGKILL when its parent ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def namespace_leader(unshare_pid):
    """The first process of the namespace that unshare made (its child)."""
    try:
        with open(f"/proc/{unshare_pid}/task/{unshare_pid}/children") as f:
            children = f.read().split()
        return int(children[0]) if children else None
    except OSError:
        return None


def isolate(command, root=None):
    """Runs command isolated, with root for its TMPDIR (a new folder when
    none is given, removed once nothing of the test runs); returns its exit
    status. A stop (SIGINT, SIGTERM, SIGHUP) ends the whole namespace."""
    made = root is None
    if made:
        root = tempfile.mkdtemp(prefix="qvdriv-test.")
    words = isolation_words()
    try:
        if words is None:
            # No namespaces here: the test runs as it is, and its sandbox copies.
            return subprocess.run(command, env=dict(os.environ, TMPDIR=root)).returncode
        proc = subprocess.Popen(words + ["--", sys.executable, os.path.abspath(__file__), "init", root, *command],
                                preexec_fn=die_with_parent)

        def stop(signum, frame):
            leader = namespace_leader(proc.pid)
            if leader:
                os.kill(leader, signal.SIGTERM)
            else:
                proc.kill()  # unshare's --kill-child ends the namespace
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, stop)
        # unshare returns once its child, the namespace's first process, has
        # ended, and that one only once every other process there has: then
        # nothing is mounted below root.
        status = proc.wait()
        return 128 - status if status < 0 else status
    finally:
        if made:
            remove_folder(root)


def namespace_init(root, command):
    """The first process of a test's namespace: starts command, with root
    for its TMPDIR, reaps what is left to it, and when command ends, or on a
    stop, gives the rest of the namespace GRACE_SECONDS to end after a
    SIGTERM; its own end ends whatever is left. The Wine servers' sockets
    (/tmp/.wine-UID) are in root, so that none stays behind either."""
    sockets = os.path.join(root, "wine-sockets")
    os.makedirs(sockets, mode=0o700, exist_ok=True)
    shared = f"/tmp/.wine-{os.getuid()}"
    os.makedirs(shared, mode=0o700, exist_ok=True)
    subprocess.run(["mount", "--bind", sockets, shared], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, TMPDIR=root)
    env[OWN_NAMESPACE] = mount_namespace()

    def end(status):
        try:
            os.kill(-1, signal.SIGTERM)  # every other process of the namespace
            deadline = time.time() + GRACE_SECONDS
            while time.time() < deadline:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    time.sleep(0.05)
        except (ProcessLookupError, ChildProcessError):
            pass  # none left
        os._exit(status)

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda signum, frame: end(128 + signum))
    try:
        child = os.posix_spawnp(command[0], command, env)
    except OSError as e:
        print(f"wine_sandbox.py: {command[0]}: {e}", file=sys.stderr)
        end(127)
    while True:
        pid, status = os.waitpid(-1, 0)
        if pid == child:
            code = os.waitstatus_to_exitcode(status)
            end(128 - code if code < 0 else code)


def answer_boxes(proc, env, caption, keys, wait=60, on_box=None):
    """Answers each window titled caption that shows while proc runs, the
    n-th with the n-th of keys (xdotool key names parted by blanks; Return
    once they are used up). on_box(window, n) is called for each before its
    answer, and gives the keys itself when it returns some. Returns when
    proc ends, or when no new box shows for wait seconds (proc still runs
    then); gives the boxes' titles."""
    def xdotool(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout

    seen, titles, keys = set(), [], list(keys)
    deadline = time.time() + wait
    while proc.poll() is None and time.time() < deadline:
        new = [w for w in xdotool("search", "--onlyvisible", "--name", f"^{caption}$").split() if w not in seen]
        if not new:
            time.sleep(0.1)
            continue
        window = new[0]
        seen.add(window)
        time.sleep(0.3)  # let the box take its keyboard focus first
        titles.append(xdotool("getwindowname", window).strip())
        xdotool("windowfocus", "--sync", window)
        answer = keys.pop(0) if keys else "Return"
        answer = (on_box and on_box(window, len(titles))) or answer
        xdotool("key", *answer.split())
        deadline = time.time() + wait
    return titles


def share_of(rows):
    """The rows of a table that this run takes: all of them, or, in a share
    that CTest runs beside the others (qvdriv_add_shares, in GoogleTest's
    sharding variables), every GTEST_TOTAL_SHARDS-th row from the
    GTEST_SHARD_INDEX-th on."""
    rows = list(rows)
    total = int(os.environ.get("GTEST_TOTAL_SHARDS", "1"))
    index = int(os.environ.get("GTEST_SHARD_INDEX", "0"))
    return rows[index::total]


def trash_folder(env):
    """Where Wine puts what goes to the Recycle Bin: the XDG trash."""
    data = env.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data):
        data = os.path.join(env["HOME"], ".local", "share")
    return os.path.join(data, "Trash")


class WineSandbox:
    """The prefix, HOME, display and Wine server of this run.

    tag names the temporary folder; dll_overrides are added to the ones every
    run has. Without prefix, the prefix, HOME and X server are the run's own
    and close() removes them. With prefix (a folder, made when it is not a
    prefix yet), the HOME and display are the caller's and close() leaves the
    prefix and its Wine server be; use_own_display() then gives the run an X
    server of its own."""

    def __init__(self, tag, dll_overrides="", prefix=None, locale=None):
        self.root = tempfile.mkdtemp(prefix=f"qvdriv-{tag}.")
        self.own = prefix is None
        self.xvfb = None
        overrides = "mscoree,mshtml=" + (";" + dll_overrides if dll_overrides else "")
        self.env = dict(os.environ, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES=overrides)
        if self.own:
            if os.environ.get(TEMPLATE):
                self.prefix, self.home = lay_template(os.environ[TEMPLATE], os.path.join(self.root, "wine"))
            else:
                self.home = os.path.join(self.root, "home")
                self.prefix = os.path.join(self.root, "prefix")
                os.makedirs(self.home)
            self.env["HOME"] = self.home
            for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
                self.env.pop(name, None)
        else:
            self.home = os.path.expanduser("~")
            self.prefix = os.path.abspath(prefix)
            self.env.setdefault("HOME", self.home)
        if locale:
            self.use_locale(locale)
        os.makedirs(self.prefix, exist_ok=True)
        self.env["WINEPREFIX"] = self.prefix
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.trash = trash_folder(self.env)
        # Without this folder Wine deletes for good what should go to the trash.
        try:
            os.makedirs(os.path.dirname(self.trash), exist_ok=True)
        except OSError:
            pass
        if self.own:
            self.use_own_display()
            self.start_server()
        if not os.path.isdir(self.drive_c):
            if not self.own:
                print(f"Creating the Wine prefix {self.prefix} ...", flush=True)
            self.run("wineboot", "-i", check=True)

    def use_locale(self, locale):
        """Runs Wine in the Unix locale LOCALE.UTF-8 (ja_JP gives the ANSI
        code page 932), made with localedef in a folder of this run's own, so
        the machine needs only the locale sources (Debian's locales)."""
        folder = os.path.join(self.root, "locales")
        name = locale + ".UTF-8"
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["localedef", "-i", locale, "-f", "UTF-8", os.path.join(folder, name)],
                       check=True, stdout=subprocess.DEVNULL)
        self.env.update(LOCPATH=folder, LC_ALL=name, LANG=name)

    def ansi_code_page(self):
        """The prefix's ANSI code page, as Windows programs there get it."""
        _, text = self.run("wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage",
                           "/v", "ACP")
        found = re.search(r"ACP\s+REG_SZ\s+(\d+)", text)
        return int(found.group(1)) if found else None

    def use_own_display(self):
        """Runs what follows on an X server of this run's own."""
        self.xvfb, self.env["DISPLAY"] = start_xvfb()

    def start_server(self):
        """One server for the whole test: later Wine starts skip its
        start-up. It ends a while after the last program, should the test
        not end it."""
        subprocess.run(["wineserver", "-p" + SERVER_PERSIST], env=self.env, check=True)

    def close(self):
        if self.own:
            subprocess.run(["wineserver", "-k"], env=self.env)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        remove_folder(self.root)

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

    def unix(self, path):
        """The prefix's Unix path of a C: path."""
        assert path[:3].upper() == "C:\\", path
        return os.path.join(self.drive_c, *path[3:].split("\\"))

    def c_path(self, path):
        """The C: path of a Unix path inside the prefix, else the Unix path."""
        real, drive = os.path.realpath(path), os.path.realpath(self.drive_c)
        if real.startswith(drive + os.sep):
            return "C:\\" + os.path.relpath(real, drive).replace(os.sep, "\\")
        return path

    def regedit(self, text):
        """Imports the keys and values of text; one that is not all ASCII
        goes in the Unicode form of the file, so the registry holds its
        letters themselves."""
        path = os.path.join(self.root, "import.reg")
        if text.isascii():
            with open(path, "w", encoding="ascii", newline="\r\n") as f:
                f.write("REGEDIT4\n\n" + text)
        else:
            with open(path, "w", encoding="utf-16", newline="\r\n") as f:
                f.write("Windows Registry Editor Version 5.00\n\n" + text)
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

    def set_pending_deletions(self, pairs):
        """Writes PendingFileRenameOperations anew, as pending_deletions()
        reads it; no pairs removes the value."""
        value = '"PendingFileRenameOperations"='
        if pairs:
            text = "".join(f"{source}\0{target}\0" for source, target in pairs) + "\0"
            value += "hex(7):" + ",".join(f"{b:02x}" for b in text.encode("utf-16-le"))
        else:
            value += "-"
        self.regedit(f"[{SESSION_MANAGER}]\n{value}\n")

    def restart_file(self, name="wininit.ini"):
        """The restart file's path, or None; Windows names are case-blind, so
        Wine may have made it as WININIT.INI."""
        folder = os.path.join(self.drive_c, "windows")
        return next((os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.lower() == name), None)

    def trash_entries(self):
        """{info file name: (mtime in ns, original path, Unix and real)} of
        what sits in the trash."""
        info = os.path.join(self.trash, "info")
        entries = {}
        for name in sorted(os.listdir(info)) if os.path.isdir(info) else []:
            path = os.path.join(info, name)
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    original = next((line[5:].strip() for line in f if line.startswith("Path=")), None)
                if original is not None:
                    entries[name] = (os.stat(path).st_mtime_ns,
                                     os.path.realpath(urllib.parse.unquote(original)))
            except OSError:
                pass  # taken out of the trash while we read it
        return entries

    def trashed(self):
        """Original paths (Unix, real) of what sits in the trash."""
        return sorted(path for _, path in self.trash_entries().values())


# How Wine's debug output writes a letter of a text: \\, \", \n, \r, \t, and
# a backslash and four hex digits for one outside printable ASCII.
WINE_ESCAPE = re.compile(r'\\([0-9a-fA-F]{4}|.)')
WINE_ESCAPED = {"n": "\n", "r": "\r", "t": "\t"}


def box_text(line):
    """The text of a message box from one line of a WINEDEBUG=trace+msgbox
    log, or None."""
    if "MSGBOX_OnInit" in line and 'L"' in line:
        text = line.split('L"', 1)[1].rsplit('"', 1)[0]
        return WINE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4
                               else WINE_ESCAPED.get(m.group(1), m.group(1)), text)
    return None


def box_texts(trace):
    """The texts of the message boxes shown, from a WINEDEBUG=trace+msgbox log."""
    return [text for text in map(box_text, trace.splitlines()) if text is not None]


# A part of a path in 8.3 form: one to eight characters, then a dot and one
# to three more or nothing, none a blank, a control character or one that
# DOS keeps for itself.
DOS_NAME = re.compile(r'[^\x00-\x20"*+,./:;<=>?\[\\\]|]{1,8}(\.[^\x00-\x20"*+,./:;<=>?\[\\\]|]{1,3})?')
DOS_RESERVED = frozenset(b'"*+,./:;<=>?[\\]| ')


def lead_bytes(code_page):
    """The bytes that begin a letter of two bytes in the code page, as
    Python's codec for it decodes them: a byte alone that waits for another."""
    leads = set()
    for byte in range(0x80, 0x100):
        try:
            if codecs.getincrementaldecoder(f"cp{code_page}")().decode(bytes([byte])) == "":
                leads.add(byte)
        except UnicodeDecodeError:
            pass
    return frozenset(leads)


def is_dos_name_in(letters):
    """Whether the letters (byte strings of one or two bytes) make an 8.3
    name: each part counted in bytes, a letter of two bytes anywhere."""
    dots = [i for i, letter in enumerate(letters) if letter == b"."]
    base, extension = (letters[:dots[0]], letters[dots[0] + 1:]) if dots else (letters, [])
    if len(dots) > 1 or any(len(letter) == 1 and (letter[0] < 0x21 or letter[0] in DOS_RESERVED)
                            for letter in base + extension):
        return False
    base_size, extension_size = (sum(map(len, part)) for part in (base, extension))
    return 1 <= base_size <= 8 and extension_size <= 3 and (extension_size > 0 or not dots)


def is_short_form(path, code_page=None):
    """A drive path each of whose parts is an 8.3 name, as Windows 95 needs
    in its restart file before its long names are loaded. With code_page
    (932, say) the path is taken in that code page's bytes, where a lead byte
    and the byte after it are one letter of two bytes and a second byte
    '\\' parts nothing."""
    if code_page is None:
        parts = path.split("\\")
        return re.fullmatch(r"[A-Za-z]:", parts[0]) is not None and all(
            DOS_NAME.fullmatch(p) for p in parts[1:])
    data = path.encode(f"cp{code_page}")
    if re.match(rb"[A-Za-z]:\\", data) is None:
        return False
    leads = lead_bytes(code_page)
    parts, letters, at = [], [], 3
    while at < len(data):
        size = 2 if data[at] in leads else 1
        if at + size > len(data):
            return False  # a lead byte at the end: no letter
        letter = data[at:at + size]
        at += size
        if letter == b"\\":
            parts.append(letters)
            letters = []
        else:
            letters.append(letter)
    parts.append(letters)
    return all(is_dos_name_in(part) for part in parts)


def run_in_own_sandbox(command):
    """Runs command in a sandbox of its own; returns its exit status."""
    sandbox = WineSandbox("own")
    try:
        env = dict(sandbox.env, QVDRIV_HOME=sandbox.home)
        return subprocess.run(command, env=env).returncode
    finally:
        sandbox.close()


def main(args):
    verb, rest = (args[0], args[1:]) if args else ("", [])
    arch = "win64" if rest[-1:] == ["win64"] else "win32"
    if verb == "run" and rest:
        return isolate([sys.executable, os.path.abspath(__file__), "sandbox", *rest])
    if verb == "sandbox" and rest:
        return run_in_own_sandbox(rest)
    if verb == "isolate" and rest[:1] == ["--root"] and rest[2:]:
        return isolate(rest[2:], root=os.path.abspath(rest[1]))
    if verb == "isolate" and rest:
        return isolate(rest)
    if verb == "init" and rest[1:]:
        namespace_init(rest[0], rest[1:])
    if verb == "template" and len(rest) == (2 if arch == "win64" else 1):
        make_template(rest[0], arch)
        return 0
    if verb == "share" and rest:
        print(f"templates: {share_files(rest) // (1024 * 1024)} MB shared")
        return 0
    if verb == "prefix" and len(rest) == (2 if arch == "win64" else 1):
        lay_prefix(os.path.abspath(rest[0]), arch)
        return 0
    return None


if __name__ == "__main__":
    usage = ("usage: wine_sandbox.py xvfb | template FOLDER [win64] | share FOLDER... | "
             "prefix FOLDER [win64] | isolate [--root FOLDER] COMMAND... | run COMMAND...")
    done = main(sys.argv[1:])
    if done is not None:
        sys.exit(done)
    if sys.argv[1:] != ["xvfb"]:
        sys.exit(usage)
    try:
        server, display = start_xvfb()
    except (OSError, RuntimeError) as e:
        sys.exit(str(e) if isinstance(e, RuntimeError) else f"Xvfb did not start: {e}")
    # The server outlives this command; its caller ends it by this id.
    print(server.pid, display)
