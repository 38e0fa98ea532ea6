#!/usr/bin/env python3
"""--check on the real binary as a gate a script or a package's post-install
can trust: each broken set-up a newcomer tried exits non-zero and names the
problem, a good one with the shipped example screens exits 0 and prints no
problem. Nothing is created or changed: no log, no drop-file rewrite.

Where the kernel's permissions matter (an unreadable configuration, a log in
a directory the door cannot write), the door runs as another user when the
test runs as root, as a BBS's service user would; root passes those checks.
Every case has its own node directory."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
import doornode as d  # noqa: E402

SRC = os.environ["HINGEWORK_SRC"]
SHIPPED = os.path.join(SRC, "screens")
NOBODY = 65534
USAGE, CONFIGURATION, DROP_FILE, PROBLEMS = 2, 3, 4, 1


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def shipped_numbers():
    """What --check says of the shipped screens: their numbers as ranges."""
    numbers = sorted(int(n) for n in os.listdir(SHIPPED) if n.isdigit() and 1 <= int(n) <= 80)
    parts, i = [], 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        parts.append(str(numbers[i]) if i == j else "%d-%d" % (numbers[i], numbers[j]))
        i = j + 1
    return ", ".join(parts)


class SetUp:
    """A BBS's directory (where the door runs), a door directory with the
    configuration file, and a node directory with the drop file."""

    def __init__(self, screens_in=None, drop_name="DOOR.SYS", drop_lines=None, config_lines=None):
        self.root = tempfile.mkdtemp(prefix="hingework-check-")
        os.chmod(self.root, 0o755)  # another user's door must reach it
        self.bbs = self.make("bbs")
        self.door = self.make("door")
        self.node = self.make("node3")
        self.drop = os.path.join(self.node, drop_name)
        lines = drop_lines if drop_lines is not None else d.DOOR_SYS
        self.write(self.drop, d.door_sys_bytes(lines))
        self.config = os.path.join(self.door, "door.cfg")
        config = config_lines if config_lines is not None else [self.drop, "Test BBS", "Sam", "Sysop"]
        self.write(self.config, "".join(line + "\r\n" for line in config).encode())
        if screens_in is not None:
            for name in os.listdir(SHIPPED):
                shutil.copy(os.path.join(SHIPPED, name), os.path.join(self.make(screens_in), name))

    def make(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, mode=0o755, exist_ok=True)
        os.chmod(path, 0o755)
        return path

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o644)

    def files(self):
        listing = {}
        for top, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    listing[path] = f.read()
        return listing

    def check(self, args, other_user=False):
        """--check as the BBS runs the door, in the BBS's directory."""
        user = NOBODY if other_user and os.geteuid() == 0 else None
        before = self.files()
        out = subprocess.run([d.door_binary(), "--check"] + args, cwd=self.bbs, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30 * d.slowness(),
                             user=user, group=user, extra_groups=[] if user else None)
        check(self.files() == before, "--check changed files: %r" % sorted(set(self.files()) ^ set(before)))
        return out.returncode, out.stdout.decode("utf-8", "replace")

    def remove(self):
        for top, dirs, _ in os.walk(self.root):
            for name in dirs:
                os.chmod(os.path.join(top, name), 0o755)
        shutil.rmtree(self.root)


def problems(text):
    return [line for line in text.splitlines() if line.startswith("problem: ")]


def good(where):
    """The shipped screens in the BBS's directory, beside the configuration,
    or named by --screens: exit 0, no problem, the screens told."""
    setup = SetUp(screens_in={"bbs": "bbs", "door": "door", "--screens": None}[where])
    try:
        args = [setup.config, "/FD", "--drop-file", setup.drop, "--node", "1", "--log", setup.node + "/door.err"]
        if where == "--screens":
            args += ["--screens", SHIPPED]
        status, text = setup.check(args)
        check(status == 0 and not problems(text), "status %d: %s" % (status, text))
        said = {"bbs": "screens: %s (the working directory, which holds MENU)" % setup.bbs,
                "door": "screens: %s (the configuration file's directory, which holds MENU" % setup.door,
                "--screens": "screens: %s (--screens)" % SHIPPED}[where]
        for line in (said, "screens found: 82 MENU " + shipped_numbers(), "node: 1 (--node)",
                     "error log: %s/door.err (--log)" % setup.node):
            check(line in text, "no %r in: %s" % (line, text))
    finally:
        setup.remove()


def broken(what):
    """A set-up a newcomer got wrong: the status and the problem named."""
    setup = SetUp(screens_in="door")
    try:
        other_user = False
        args = [setup.config, "/FD", "--drop-file", setup.drop]
        if what == "missing screens directory":
            args += ["--screens", "/usr/share/zentharo/screen"]
            want = (PROBLEMS, "the screens directory /usr/share/zentharo/screen does not exist")
        elif what == "screens without MENU":
            # Named, so that example screens installed on this machine
            # cannot stand in for them.
            os.unlink(os.path.join(setup.door, "MENU"))
            args += ["--screens", setup.door]
            want = (PROBLEMS, "the screen MENU is missing")
        elif what == "wrong drop-file name":
            args[3] = os.path.join(setup.node, "DOOR32.SYS")  # the BBS wrote DOOR.SYS
            want = (DROP_FILE, "File not found")
        elif what == "unreadable configuration":
            os.chmod(setup.config, 0)
            other_user = True
            want = (CONFIGURATION, "configuration")
        elif what == "two-line configuration":
            setup.write(setup.config, b"%s\r\nTest BBS\r\n" % setup.drop.encode())
            want = (CONFIGURATION, "Input Past End")
        elif what == "/FD first":
            args = ["/FD", setup.config, "--drop-file", setup.drop]
            want = (CONFIGURATION, "configuration")
        elif what == "node mismatch":
            args += ["--node", "3"]  # DOOR.SYS line 4 says 1
            want = (PROBLEMS, "--node gives node 3, but DOOR.SYS line 4 says 1")
        elif what == "unwritable log":
            os.chmod(setup.bbs, 0o555)  # as ENiGMA½'s /usr/bin is to its user
            other_user = True
            want = (PROBLEMS, "the error log %s/HINGWK.ERR cannot be written" % setup.bbs)
        elif what == "bad option":
            args += ["--charset", "latin1"]
            want = (USAGE, "--charset")
        status, text = setup.check(args, other_user=other_user)
        check(status == want[0], "status %d, not %d: %s" % (status, want[0], text))
        check(any(want[1] in line for line in problems(text)), "no problem %r in: %s" % (want[1], text))
        if status != USAGE:
            check("screens: " in text and "error log: " in text, "the screens or the log not told: %s" % text)
    finally:
        setup.remove()


def main():
    cases = [(good, where) for where in ("bbs", "door", "--screens")]
    cases += [(broken, what) for what in (
        "missing screens directory", "screens without MENU", "wrong drop-file name", "unreadable configuration",
        "two-line configuration", "/FD first", "node mismatch", "unwritable log", "bad option")]
    return d.run_cases(cases, workers=6)


if __name__ == "__main__":
    sys.exit(main())
