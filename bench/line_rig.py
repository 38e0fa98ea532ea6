"""The caller's side of a line for the line benchmarks: a program started as
a BBS starts a door on a pty or a Unix socket pair, what it sends read back,
keys typed, and what the kernel counts for it (CPU, wake-ups, system calls,
peak memory); the sysop's console attached; other work to keep the machine
busy; the machine's load."""

import os
import pty
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
import doornode as d  # noqa: E402  (re-exported for the modes; keeps consoles in a directory of this run's)
import consoles as c  # noqa: E402

# The doors measured here dump their console only where a figure asks.
os.environ.pop("HINGEWORK_CONSOLE_DUMP", None)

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


def readable(fds, timeout):
    """Those of `fds` with something to read (or hung up) within `timeout`
    seconds; poll, not select, so that descriptors past 1023 (a thousand
    nodes' ptys) work too."""
    watch = select.poll()
    for fd in fds:
        watch.register(fd, select.POLLIN)
    return [fd for fd, _ in watch.poll(max(0.0, timeout) * 1000)]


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


def without_consoles(env):
    """`env` with neither console variable: where a door or an attach command
    looks when nothing says otherwise."""
    return {k: v for k, v in env.items() if k not in ("XDG_RUNTIME_DIR", "HINGEWORK_RUN_DIR")}


def own_console_env():
    """An environment whose consoles are in a directory of its own, apart
    from this run's: another session on the same machine."""
    base = tempfile.mkdtemp(prefix="hingework-other-")
    env = dict(os.environ, XDG_RUNTIME_DIR=base, HINGEWORK_RUN_DIR=os.path.join(base, "run"))
    return env, base


def find_floor(bin_dir, scratch):
    built = os.path.join(bin_dir, "bench", "floor")
    if os.path.exists(built):
        return built
    out = os.path.join(scratch, "floor")
    subprocess.check_call(["cc", "-O2", "-o", out, os.path.join(HERE, "floor.c")])
    return out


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
        """Read and write system calls so far (the only ones /proc counts)."""
        counts = {}
        with open("/proc/%d/io" % self.pid) as f:
            for line in f:
                key, value = line.split(":")
                counts[key] = int(value)
        return counts["syscr"] + counts["syscw"]


def wait_exit(proc, timeout=30):
    """Waits for `proc` to end and returns when it did: on a pidfd, so the
    moment is the kernel's and not a polling interval's."""
    fd = os.pidfd_open(proc.pid)
    try:
        ready = readable([fd], timeout)
        if not ready:
            raise RuntimeError("pid %d did not end" % proc.pid)
        ended = time.perf_counter()
    finally:
        os.close(fd)
    proc.wait()
    return ended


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
        ready = readable([self.caller], timeout)
        if not ready:
            raise RuntimeError("no first byte")
        took = time.perf_counter() - self.start
        self.buf += os.read(self.caller, 65536)
        return took

    def read_some(self, timeout):
        ready = readable([self.caller], timeout)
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
        self.buf = bytearray()
        self.mark = 0

    def send(self, data):
        os.write(self.caller, data)

    def hang_up_to_exit(self):
        t0 = time.perf_counter()
        os.close(self.caller)
        self.caller = -1
        return wait_exit(self.proc) - t0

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


def spawn_on_pty(argv, cwd, env, stderr_path=os.devnull):
    """Starts a program on a new pty, as a BBS does, spawned without work in
    the child between fork and exec (a thousand are started at once): in a
    session of its own, which opens the pty and so makes it its controlling
    terminal. Returns (pid, the caller's end, the parent's copy of the
    program's end, to be closed once the program has it open)."""
    caller, door_side = pty.openpty()
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(door_side), os.O_RDWR, 0), (os.POSIX_SPAWN_DUP2, 0, 1),
               (os.POSIX_SPAWN_OPEN, 2, stderr_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)]
    here = os.getcwd()
    os.chdir(cwd)
    try:
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
    finally:
        os.chdir(here)
    return pid, caller, door_side


def spawn_to_first_byte(subject, line, env=None):
    """Start to the first byte, spawned as a BBS would (no work in the child
    between fork and exec), so the harness weighs as little as it can."""
    caller, door_side = line_pair(line)
    actions = [(os.POSIX_SPAWN_DUP2, door_side, 0), (os.POSIX_SPAWN_DUP2, door_side, 1)]
    env = env or (dict(os.environ) if subject.env is None else subject.env)
    cwd = os.getcwd()
    os.chdir(subject.node_dir)
    try:
        t = time.perf_counter()
        pid = os.posix_spawn(subject.argv[0], subject.argv, env, file_actions=actions)
    finally:
        os.chdir(cwd)
    try:
        ready = readable([caller], 10)
        if not ready:
            raise RuntimeError("%s sent nothing" % subject.name)
        return time.perf_counter() - t
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(caller)
        os.close(door_side)


class Attached:
    """The sysop's console attached to a node with `zentharo --attach N`, on
    a pty of the benchmark's whose output is read as it comes, as a terminal
    would."""

    def __init__(self, node_number, env=None):
        self.sysop = c.PtyAttach(["--attach", str(node_number)], env=env)
        self.fd = self.sysop.master
        self.received = 0
        shown = bytearray()
        deadline = time.monotonic() + 30
        while b"HOME=Help" not in shown:
            if time.monotonic() > deadline or self.sysop.proc.poll() is not None:
                self.sysop.close()
                raise RuntimeError("the attach command never showed the session; it shows %r" % bytes(shown[-300:]))
            if readable([self.fd], 0.05):
                shown += self.read()

    def read(self):
        try:
            return os.read(self.fd, 1 << 16)
        except OSError:
            return b""  # EAGAIN, or EIO once the command has closed its terminal

    def take(self):
        n = len(self.read())
        self.received += n
        return n

    def drain(self, quiet=0.03):
        while True:
            ready = readable([self.fd], quiet)
            if not ready or not self.take():
                return

    def detach(self):
        self.drain()
        os.write(self.fd, b"\x1d")
        deadline = time.monotonic() + 30
        while self.sysop.proc.poll() is None and time.monotonic() < deadline:
            if readable([self.fd], 0.02):
                self.take()
        status = self.sysop.proc.poll()
        self.sysop.close()
        if status != 0:
            raise RuntimeError("the attach command ended with status %r" % status)


class Elsewhere:
    """Another session's door on the same machine, with consoles of its own,
    and the sysop's commands run for it and with no console variable set."""

    def __init__(self):
        self.env, self.base = own_console_env()
        self.node = c.node_on(1)
        self.door = Run([d.door_binary(), self.node.config_path, "/FD", "--node", "1"], "pty", self.node.dir, self.env)
        to_menu(self.door, True)
        self.runs = {"--nodes": 0, "--attach": 0}
        self.failures = []

    def nodes(self, env):
        out = subprocess.run([d.door_binary(), "--nodes"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=env, timeout=30)
        self.runs["--nodes"] += 1
        return out.stdout.decode("utf-8", "replace")

    def during(self, seconds):
        """--nodes for the other session and with no console variable, and an
        attach to the other session's door, over and over for `seconds`."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            listed = self.nodes(self.env)
            if str(self.door.pid) not in listed:
                self.failures.append("--nodes for the other session did not list its door: %r" % listed[:200])
            self.nodes(without_consoles(os.environ))
            try:
                Attached(1, env=self.env).detach()
                self.runs["--attach"] += 1
            except (AssertionError, RuntimeError) as failure:
                self.failures.append("--attach 1 for the other session: %s" % str(failure)[:200])
            time.sleep(0.05)

    def close(self):
        self.door.kill()
        self.node.remove()
        shutil.rmtree(self.base, ignore_errors=True)


def screen_time(r, request, console=None):
    """Seconds, read and write calls, CPU seconds and bytes to the caller of
    one screen, from the caller's request to the pause prompt; the caller,
    and the console when one is attached, read as fast as the line gives,
    as a terminal does."""
    prompt = d.PAUSE_PROMPT
    tail = b""
    received = 0
    calls = r.syscalls()
    cpu = r.cpu_ns()
    fds = [r.caller] + ([console.fd] if console else [])
    t = time.perf_counter()
    os.write(r.caller, request)
    deadline = time.monotonic() + 120
    while prompt not in tail:
        if time.monotonic() > deadline:
            raise RuntimeError("the screen never ended")
        ready = readable(fds, 1.0)
        for fd in ready:
            if fd != r.caller:
                console.take()
                continue
            data = os.read(r.caller, 1 << 16)
            if not data:
                raise RuntimeError("the line closed")
            received += len(data)
            tail = tail[-len(prompt):] + data
    took = time.perf_counter() - t
    return took, r.syscalls() - calls, (r.cpu_ns() - cpu) / 1e9, received


# A key and a backspace, over and over, so the input stays short.
KEYS = [b"2", b"\x7f"]


def echo_lengths(r):
    """How many bytes each of KEYS echoes."""
    lengths = []
    for key in KEYS:
        r.drain()
        r.send(key)
        r.read_some(2)
        while r.read_some(0.1):
            pass
        lengths.append(len(r.buf))
    r.drain()
    return lengths


def echo_once(r, key, want):
    got = 0
    t = time.perf_counter()
    os.write(r.caller, key)
    while got < want:
        ready = readable([r.caller], 5)
        if not ready:
            raise RuntimeError("no echo")
        got += len(os.read(r.caller, 65536))
    return time.perf_counter() - t


# How long before a key the caller stops sleeping and waits awake, so that
# each key leaves a caller that is running, and none is slower for coming
# first after the caller's own wake-up.
AWAKE_S = 0.001


def typing(targets, keys, pause, seed=1):
    """Types `keys` keys to each of `targets` ({name: (Run, echo lengths)}),
    each key `pause()` seconds after the echo of the one before, so each
    program goes back to its wait between keys as it does for a typist. The
    programs take turns, their keys spread apart over the pause, so that
    whatever else the machine does weighs on all alike. An even number of
    keys, so that the input is empty again. Returns {name: [echo latency in
    seconds]}."""
    keys += keys % 2
    rng = random.Random(seed)
    latencies = {name: [] for name in targets}
    start = time.perf_counter()
    first = pause(rng)
    due = {name: start + first * i / len(targets) for i, name in enumerate(targets)}
    while True:
        waiting = [n for n in targets if len(latencies[n]) < keys]
        if not waiting:
            return latencies
        name = min(waiting, key=lambda n: due[n])
        left = due[name] - time.perf_counter()
        if left > AWAKE_S:
            time.sleep(left - AWAKE_S)
        while time.perf_counter() < due[name]:
            pass
        r, lengths = targets[name]
        i = len(latencies[name])
        latencies[name].append(echo_once(r, KEYS[i % 2], lengths[i % 2]))
        due[name] = time.perf_counter() + pause(rng)


class SyscallCount:
    """The system calls a process makes while it is watched, by name: strace
    -c attached for a pass of its own, because it counts every call (poll,
    ioctl, the clock: /proc/PID/io's syscr and syscw count reads and writes
    only), and its cost then weighs on no timed figure. Without strace, the
    read and write calls /proc counts."""

    available = shutil.which("strace") is not None

    def __init__(self, run):
        self.run = run
        self.tracer = None
        if not self.available:
            self.before = run.syscalls()
            return
        fd, self.out = tempfile.mkstemp(prefix="hingework-strace-")
        os.close(fd)
        self.tracer = subprocess.Popen(["strace", "-f", "-c", "-p", str(run.pid), "-o", self.out],
                                       stderr=subprocess.PIPE)
        # strace says so on standard error once it holds the process.
        deadline = time.monotonic() + 10
        said = b""
        while b"attached" not in said:
            ready = readable([self.tracer.stderr], max(0.0, deadline - time.monotonic()))
            if not ready:
                self.tracer.kill()
                raise RuntimeError("strace did not attach to %d" % run.pid)
            said += os.read(self.tracer.stderr.fileno(), 4096)
        time.sleep(0.2)  # every thread held, the program back in its wait

    def stop(self):
        """{system call: calls} since the start."""
        if self.tracer is None:
            return {"read and write": self.run.syscalls() - self.before}
        self.tracer.send_signal(signal.SIGINT)
        self.tracer.communicate(timeout=30)
        counts = {}
        with open(self.out) as f:
            text = f.read()
        os.unlink(self.out)
        rows = text.split("\n")
        dashes = [i for i, row in enumerate(rows) if row.startswith("------")]
        for row in rows[dashes[0] + 1:dashes[1]] if len(dashes) >= 2 else []:
            fields = row.split()
            if len(fields) >= 5 and re.fullmatch(r"\d+", fields[3]):
                counts[fields[-1]] = int(fields[3])
        return counts


def calls_per(counts, n):
    """Calls per key (or per screen) by name, the largest first, as text."""
    total = sum(counts.values()) / n
    named = sorted(counts.items(), key=lambda kv: -kv[1])
    parts = ["%s %.3g" % (name, calls / n) for name, calls in named if calls / n >= 0.05]
    return total, ", ".join(parts)


class Busy:
    """N processes of this benchmark's own that keep N cores busy, to see the
    figures on a loaded machine."""

    def __init__(self, n):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(n)]

    def stop(self):
        for p in self.procs:
            p.kill()
            p.wait()


def load():
    """The machine's load: the 1-minute average and the cores it has."""
    return os.getloadavg()[0]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]
