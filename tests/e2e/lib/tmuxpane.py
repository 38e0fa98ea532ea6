"""The sysop's own terminal for the end-to-end tests: a shell in a detached
tmux server of its own at 80 x 25, where the sysop types commands and keys
and the test reads the screen back; and the caller's screen as the
project's emulated PC screen shows the bytes the caller received."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import doornode as d


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def wait_until(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout * d.slowness()
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for " + what)


def require_build_and_tmux():
    """Ends the test at once without a build to test, or (skipped) without tmux."""
    if not os.environ.get("HINGEWORK_BIN"):
        sys.exit("HINGEWORK_BIN names the build directory")
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        sys.exit(0)


PROMPT = "sysop$ "


class Sysop:
    """A tmux server of this test's own; each window is a terminal of the
    sysop's with a plain shell (prompt PROMPT) in a UTF-8 locale."""

    def __init__(self, name):
        self.work = tempfile.mkdtemp(prefix="hingework-sysop-")
        # A server socket in the test's own directory: no name shared with
        # another test or another copy of the suite.
        self.socket = os.path.join(self.work, "tmux.sock")
        self.conf = os.path.join(self.work, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal screen\n")
        self.started = False
        self.env = {"LC_ALL": "C.UTF-8", "SHELL": "/bin/sh", "PS1": PROMPT, "ENV": "", "HOME": self.work}

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", self.conf, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=check).stdout.decode("utf-8", "replace")

    def open(self, window, rows=25, cols=80):
        """A new terminal named `window`, at a shell prompt."""
        exports = " ".join("%s='%s'" % kv for kv in self.env.items())
        command = "env %s /bin/sh" % exports
        if self.started:
            self.tmux("new-window", "-d", "-t", "sysop", "-n", window, command)
        else:
            self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-s", "sysop", "-n", window, command)
            self.started = True
        self.wait_for(window, PROMPT.strip())

    def target(self, window):
        return "sysop:" + window

    def stop(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def pane(self, window):
        rows = self.tmux("capture-pane", "-p", "-t", self.target(window)).split("\n")
        return (rows + [""] * 25)[:25]

    def flag(self, window, name):
        return self.tmux("display-message", "-p", "-t", self.target(window), "#{%s}" % name).strip()

    def run(self, window, command):
        """Types a command line and Enter."""
        self.tmux("send-keys", "-t", self.target(window), "-l", command)
        self.tmux("send-keys", "-t", self.target(window), "Enter")

    def keys(self, window, *names):
        """tmux key names, each on its own."""
        for name in names:
            self.tmux("send-keys", "-t", self.target(window), name)
            time.sleep(0.15)  # more than the Esc wait, so each key comes alone

    def type(self, window, text):
        self.tmux("send-keys", "-t", self.target(window), "-l", text)

    def shows(self, window, text):
        # Lines the terminal wrapped are joined back.
        return text in self.tmux("capture-pane", "-p", "-J", "-t", self.target(window))

    def wait_for(self, window, text, timeout=30.0):
        wait_until("the sysop's terminal to show %r:\n%s" % (text, "\n".join(self.pane(window))),
                   lambda: self.shows(window, text), timeout)

    def wait_row(self, window, row, what, condition, timeout=20.0):
        return wait_until(what + " on row %d: %r" % (row, self.pane(window)[row - 1]),
                          lambda: condition(self.pane(window)[row - 1]), timeout)

    def minutes_left(self, window):
        row = self.pane(window)[24]
        return int(row[70:73]) if "HOME=Help" in row else None


def caller_screen(door):
    """The rows of text the caller's ANSI terminal shows now."""
    tool = os.path.join(os.path.abspath(os.environ["HINGEWORK_BIN"]), "tests", "callerscreen")
    out = subprocess.run([tool], input=bytes(door.received), stdout=subprocess.PIPE, check=True).stdout
    return out.decode("utf-8").split("\n")[0:25]


def quiet(door, seconds=0.5):
    """Reads what the caller gets for a while; returns it."""
    mark = len(door.received)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        door.pump(0.05)
    return bytes(door.received[mark:])


def nodes(*extra):
    """zentharo --nodes: (status, rows of stdout, stderr)."""
    out = subprocess.run([d.door_binary(), "--nodes", *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return out.returncode, out.stdout.decode("utf-8", "replace").splitlines(), out.stderr.decode("utf-8", "replace")


def listed(node, pid=None):
    """The --nodes lines of a node (and process)."""
    _, rows, _ = nodes()
    found = []
    for row in rows[1:]:
        fields = row.split()
        if len(fields) >= 3 and fields[0] == str(node) and (pid is None or fields[2] == str(pid)):
            found.append(row)
    return found
