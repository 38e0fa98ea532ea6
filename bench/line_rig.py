"""The caller's side of a line for the line benchmarks: a program started as
a BBS starts a door on a pty or a Unix socket pair, what it sends read back,
keys typed, and what the kernel counts for it (CPU, wake-ups, system calls,
peak memory)."""

import os
import pty
import select
import socket
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
import doornode as d  # noqa: E402,F401  (re-exported for the modes)

MIB = 1 << 20


def ansi_screen(size):
    """About `size` bytes of ANSI art: colours, cursor moves, CP437 blocks."""
    rows = []
    total = 0
    n = 0
    while total < size:
        row = (b"\x1b[%d;1H" % (n % 23 + 1) + b"\x1b[1;%d;4%dm" % (30 + n % 8, n % 8) +
               bytes([0xb0 + (n + k) % 4 for k in range(40)]) + b"\x1b[0;36m" + b"%07d" % n +
               b"\x1b[5C\xdc\xdf\xdb\xde\xdd" * 4 + b"\r\n")
        rows.append(row)
        total += len(row)
        n += 1
    return b"".join(rows)[:size]


def line_pair(line):
    """(the caller's end, the door's end) of a new pty or socket pair."""
    if line == "pty":
        return pty.openpty()
    a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    return a.detach(), b.detach()


def make_controlling_terminal():
    """In the child: the pty on fd 0 becomes its controlling terminal, as a
    BBS hands it over (a hang-up then also sends SIGHUP)."""
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Counters:
    """What the kernel counts for one process."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.pid) as f:
            return int(f.read().split()[0])

    def status(self, key):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def wakes(self):
        return self.status("voluntary_ctxt_switches")

    def syscalls(self):
        """Read and write system calls so far."""
        counts = {}
        with open("/proc/%d/io" % self.pid) as f:
            for line in f:
                key, value = line.split(":")
                counts[key] = int(value)
        return counts["syscr"] + counts["syscw"]


class Run(Counters):
    """One program on one line, with the caller's side."""

    def __init__(self, argv, line, cwd, env=None, ctty=True, stderr=subprocess.DEVNULL):
        self.line = line
        self.caller, door_side = line_pair(line)
        preexec = make_controlling_terminal if line == "pty" and ctty else None
        self.start = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=door_side, stdout=door_side, stderr=stderr,
                                     start_new_session=True, preexec_fn=preexec)
        os.close(door_side)
        Counters.__init__(self, self.proc.pid)
        self.buf = bytearray()
        self.mark = 0

    def first_byte(self, timeout=10):
        ready, _, _ = select.select([self.caller], [], [], timeout)
        if not ready:
            raise RuntimeError("no first byte")
        took = time.perf_counter() - self.start
        self.buf += os.read(self.caller, 65536)
        return took

    def read_some(self, timeout):
        ready, _, _ = select.select([self.caller], [], [], timeout)
        if not ready:
            return 0
        try:
            data = os.read(self.caller, 1 << 16)
        except OSError:
            return 0  # EIO: the door's end of the pty is closed
        self.buf += data
        return len(data)

    def expect(self, needle, timeout=20):
        """Waits for `needle` after the mark and returns when it came; only
        what arrived since the last look is searched, so the caller's side
        stays cheap next to the line it measures."""
        deadline = time.monotonic() + timeout
        at = self.buf.find(needle, self.mark)
        while at < 0:
            if time.monotonic() > deadline:
                raise RuntimeError("never got %r" % needle)
            self.mark = max(self.mark, len(self.buf) - len(needle) + 1)
            self.read_some(0.5)
            at = self.buf.find(needle, self.mark)
            if len(self.buf) > 4 * MIB:
                del self.buf[:self.mark]
                at -= self.mark if at >= 0 else 0
                self.mark = 0
        self.mark = at + len(needle)
        return time.monotonic()

    def drain(self, quiet=0.05):
        while self.read_some(quiet):
            pass
        self.mark = len(self.buf)

    def send(self, data):
        os.write(self.caller, data)

    def hang_up_to_exit(self):
        t0 = time.perf_counter()
        os.close(self.caller)
        self.caller = -1
        self.proc.wait(timeout=30)
        return time.perf_counter() - t0

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.caller >= 0:
            os.close(self.caller)
            self.caller = -1


class Subject:
    """A program the benchmark runs: the door or the floor."""

    def __init__(self, name, argv, node_dir, env=None, is_door=True):
        self.name = name
        self.argv = argv
        self.node_dir = node_dir
        self.env = env
        self.is_door = is_door

    def run(self, line):
        return Run(self.argv, line, self.node_dir, self.env)


# What the door asks on the way to the menu, and what the caller answers.
TO_MENU = [(d.PROBE, d.PROBE_ANSWER), (d.PAUSE_PROMPT, b"\r"), (d.PAUSE_PROMPT, b"\r"), (d.MENU_PROMPT, None)]


def to_menu(r, is_door):
    """Takes the program to its menu; returns when the menu prompt came."""
    r.first_byte()
    came = time.monotonic()
    if is_door:
        for needle, answer in TO_MENU:
            came = r.expect(needle)
            if answer:
                r.send(answer)
    r.drain()
    return came


def spawn_to_first_byte(subject, line):
    """Start to the first byte, spawned as a BBS would (no work in the child
    between fork and exec), so the harness weighs as little as it can."""
    caller, door_side = line_pair(line)
    actions = [(os.POSIX_SPAWN_DUP2, door_side, 0), (os.POSIX_SPAWN_DUP2, door_side, 1)]
    env = dict(os.environ) if subject.env is None else subject.env
    cwd = os.getcwd()
    os.chdir(subject.node_dir)
    try:
        t = time.perf_counter()
        pid = os.posix_spawn(subject.argv[0], subject.argv, env, file_actions=actions)
    finally:
        os.chdir(cwd)
    try:
        ready, _, _ = select.select([caller], [], [], 10)
        if not ready:
            raise RuntimeError("%s sent nothing" % subject.name)
        return time.perf_counter() - t
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(caller)
        os.close(door_side)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]
