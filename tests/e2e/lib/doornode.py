"""A BBS node for the end-to-end tests: a node directory with a configuration
file, a drop file and screens of known bytes, the real door started on it
the way a BBS starts it, and a scripted caller on the other end of its line.

Three ways the caller reaches the door:
  fd-pty     /FD, fd 0 and 1 the slave of a pty that is the door's
             controlling terminal (as BBSes hand it over); the caller holds
             the master, so hanging up also sends SIGHUP.
  fd-socket  /FD, fd 0 and 1 one end of a Unix socket pair.
  serial     no /FD, COM1 named by HINGEWORK_COM1 as the slave of a pty that
             the door opens itself; the caller holds the master (the modem),
             this process keeps a slave open (the BBS that released the port).
"""

import atexit
import ctypes
import ctypes.util
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import time

TRANSPORTS = ("fd-pty", "fd-socket", "serial")
# Handed over on a descriptor of its own (a DOOR32.SYS handle): a socket on
# a descriptor above 2 with fd 0 and 1 on /dev/null, as socket doors are.
HANDLE_TRANSPORTS = ("handle-socket",)

ESC = b"\x1b"
PROBE = ESC + b"[6n"
PROBE_ANSWER = ESC + b"[1;1R"
PAUSE_PROMPT = b"to Continue"
MENU_PROMPT = b"to Quit: "
RETURNING = b"Returning you to"
FAREWELL = b"Thank you for using"
NEEDS_ANSI = b"This Door requires ANSI.SYS compatibility!"


def own_console_places():
    """Keeps the consoles of this test to itself: every door and attach
    command it starts (all inherit the environment) listens and looks in a
    runtime directory of this process's own, and the run directory for a door
    without one is inside it, so nothing shares a console name with anything
    else on the machine. Returns that directory."""
    base = tempfile.mkdtemp(prefix="hingework-consoles-")
    os.environ["XDG_RUNTIME_DIR"] = base
    os.environ["HINGEWORK_RUN_DIR"] = os.path.join(base, "run")
    atexit.register(shutil.rmtree, base, True)
    return base


CONSOLES = own_console_places()


def door_binary():
    return os.path.join(os.path.abspath(os.environ["HINGEWORK_BIN"]), "zentharo")


def slowness():
    """How much longer everything takes in this build (sanitizers: more)."""
    cache = os.path.join(os.environ.get("HINGEWORK_BIN", "."), "CMakeCache.txt")
    try:
        with open(cache, encoding="utf-8", errors="replace") as f:
            if "HINGEWORK_SANITIZE:BOOL=ON" in f.read():
                return 3.0
    except OSError:
        pass
    return 1.0


# DOOR.SYS as the door writes it back (dates mm-dd-yy, Y/N, plain numbers),
# so that a session's write-back equals it except for line 19, the minutes
# left. Line 1 is the port; line 44 the logon time.
DOOR_SYS = [
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "JOHN DOE",
    "SPRINGFIELD", "555-1234", "555-5678", "SECRET", "10", "5", "01-15-94",
    "3600", "60", "GR", "24", "N", "1,2,3", "1", "12/31/99", "7", "Z", "2",
    "3", "0", "1000", "01/01/70", "C:\\BBS", "C:\\BBS\\GEN", "Sam Sysop", "JD",
    "00:00", "Y", "N", "Y", "7", "0", "12/01/94", "09:30", "08:15", "10", "0",
    "100", "200", "A comment", "4", "12",
]
assert len(DOOR_SYS) == 52
MINUTES_LINE = 19


def door_sys_bytes(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def screen(tag, size=0):
    """A screen file of known bytes: ANSI colour, CP437 art, CR LF lines,
    padded with art rows to about `size` bytes. Nothing in it looks like a
    prompt of the door."""
    head = (ESC + b"[0m" + ESC + b"[2J" + ESC + b"[1;1H" + ESC + b"[1;33m" + tag.encode() +
            b" \xdb\xdb\xb0\xb1\xb2" + ESC + b"[0m\r\n")
    rows = [head]
    total = len(head)
    n = 0
    while total < size:
        colour = 31 + n % 7
        rows.append(ESC + b"[1;%dm" % colour + bytes([0xb0 + n % 3]) * 60 +
                    ESC + b"[0;37m %06d\r\n" % n)
        total += len(rows[-1])
        n += 1
    return b"".join(rows)


class Node:
    """A node directory: configuration file, drop file, screens."""

    def __init__(self, drop_name="DOOR.SYS", drop_bytes=None, screens=None, config=True):
        self.dir = tempfile.mkdtemp(prefix="hingework-node-")
        self.drop_name = drop_name
        self.drop_path = os.path.join(self.dir, drop_name)
        self.config_path = os.path.join(self.dir, "zentharo.cfg")
        self.err_path = os.path.join(self.dir, "HINGWK.ERR")
        self.dump_path = os.path.join(self.dir, "console.txt")
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        if drop_bytes is None:
            drop_bytes = door_sys_bytes(DOOR_SYS)
        self.drop_bytes = drop_bytes
        with open(self.drop_path, "wb") as f:
            f.write(drop_bytes)
        if config:
            with open(self.config_path, "wb") as f:
                f.write(b"%s\r\nTest BBS\r\nSam\r\nSysop\r\n" % self.drop_path.encode())
        self.screens = screens if screens is not None else {
            "MENU": screen("THE MENU"), "82": screen("OPENING"), "1": screen("SCREEN ONE"),
        }
        for name, data in self.screens.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def drop(self):
        return self.read(self.drop_name)

    def error_log(self):
        try:
            return self.read("HINGWK.ERR")
        except FileNotFoundError:
            return b""

    def console(self):
        try:
            with open(self.dump_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stderr(self):
        try:
            return self.read("stderr.txt")
        except FileNotFoundError:
            return b""

    def leftovers(self):
        """Temporary files a rewrite left beside the drop file."""
        return [n for n in os.listdir(self.dir) if n.endswith(".tmp")]

    def remove(self):
        for name in os.listdir(self.dir):
            os.unlink(os.path.join(self.dir, name))
        os.rmdir(self.dir)


class Renames:
    """Counts the files renamed into a directory under a name (inotify), so
    that 'written back exactly once' is seen, not guessed."""

    IN_MOVED_TO = 0x80
    IN_NONBLOCK = 0o4000

    def __init__(self, directory):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, directory.encode(), self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.names = []

    def collect(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                _wd, _mask, _cookie, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                self.names.append(name)
                at += 16 + length
        return self.names

    def count(self, name):
        return self.collect().count(name)

    def close(self):
        os.close(self.fd)


class Door:
    """The door started on a node with a caller on `transport`."""

    def __init__(self, node, transport, args=None, env=None, preexec=None, start=True, door_fd=None, binary=None,
                 serial_modes=None, cwd=None):
        assert transport in TRANSPORTS + HANDLE_TRANSPORTS
        self.node = node
        self.transport = transport
        self.received = bytearray()
        self.mark = 0
        self.caller = -1
        self.keep = []  # descriptors this process keeps for the door's side
        self.proc = None
        self.exit_code = None
        self.started_at = None
        self.hung_up_at = None
        self.exited_at = None
        self.args = args
        self.env = env or {}
        self.preexec = preexec
        self.door_fd = door_fd
        self.binary = binary or door_binary()
        self.serial_modes = serial_modes  # changes the BBS made to the serial line's modes
        self.cwd = cwd or node.dir  # where the BBS runs the door
        if start:
            self.start()

    @staticmethod
    def handle_pair():
        """A socket pair for the handle transport: (the caller's end, the
        door's end), the door's above 2, to name in the drop file."""
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        return ours.detach(), theirs.detach()

    def start(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
        env["HINGEWORK_CONSOLE_DUMP"] = self.node.dump_path
        env.update(self.env)
        # A value of None takes the variable away.
        env = {k: v for k, v in env.items() if v is not None}
        args = self.args if self.args is not None else [self.node.config_path]
        if self.transport in ("fd-pty", "fd-socket") and self.args is None:
            args = args + ["/FD"]
        preexec = self.preexec
        door_side = None
        pass_fds = ()
        standard = None
        if self.transport == "handle-socket":
            self.caller, door_side = self.door_fd
            pass_fds = (door_side,)
            standard = os.open(os.devnull, os.O_RDWR)
        elif self.transport == "fd-pty":
            self.caller, door_side = pty.openpty()
            user = self.preexec

            def preexec():
                # A BBS makes the caller's pty the door's controlling terminal.
                import fcntl
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                if user:
                    user()
        elif self.transport == "fd-socket":
            ours, door_side = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            self.caller = ours.detach()
            door_side = door_side.detach()
        else:
            self.caller, slave = pty.openpty()
            env.setdefault("HINGEWORK_COM1", os.ttyname(slave))
            self.keep.append(slave)
            if self.serial_modes:
                # Before the door starts: it saves these and then puts the line raw.
                modes = termios.tcgetattr(slave)
                self.serial_modes(modes)
                termios.tcsetattr(slave, termios.TCSANOW, modes)
            door_side = os.open(os.devnull, os.O_RDWR)
        stderr = open(self.node.stderr_path, "ab")
        self.started_at = time.monotonic()
        io = standard if standard is not None else door_side
        self.proc = subprocess.Popen(
            [self.binary] + args, cwd=self.cwd, env=env, stdin=io, stdout=io,
            stderr=stderr, start_new_session=True, preexec_fn=preexec, close_fds=True, pass_fds=pass_fds)
        stderr.close()
        os.close(door_side)
        if standard is not None:
            os.close(standard)
        os.set_blocking(self.caller, False)

    # The caller's side.

    def pump(self, timeout):
        """Reads what arrives within `timeout`; False once the line is gone."""
        if self.caller < 0:
            return False
        ready, _, _ = select.select([self.caller], [], [], max(timeout, 0))
        if not ready:
            return True
        try:
            data = os.read(self.caller, 1 << 16)
        except BlockingIOError:
            return True
        except OSError:
            return False  # EIO: the door's side of the pty is closed
        if not data:
            return False
        self.received += data
        return True

    def expect(self, needle, timeout=30.0):
        """Waits until `needle` arrives after the mark; moves the mark past it."""
        deadline = time.monotonic() + timeout * slowness()
        while True:
            at = self.received.find(needle, self.mark)
            if at >= 0:
                self.mark = at + len(needle)
                return at
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.5)):
                at = self.received.find(needle, self.mark)
                if at >= 0:
                    self.mark = at + len(needle)
                    return at
                raise AssertionError("%s: never got %r; the last bytes: %r" %
                                     (self.transport, needle, bytes(self.received[-300:])))

    def read_until_count(self, count, timeout=30.0):
        deadline = time.monotonic() + timeout * slowness()
        while len(self.received) < count and time.monotonic() < deadline:
            if not self.pump(min(0.2, deadline - time.monotonic())):
                break
        return len(self.received) >= count

    def send(self, data):
        view = memoryview(data)
        deadline = time.monotonic() + 5 * slowness()
        while view:
            try:
                n = os.write(self.caller, view)
                view = view[n:]
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise AssertionError("the door takes no input")
                select.select([], [self.caller], [], 0.1)

    def answer_probe(self):
        self.expect(PROBE)
        self.send(PROBE_ANSWER)

    def to_menu(self):
        """From the start to the menu prompt, the probe answered."""
        self.answer_probe()
        self.expect(PAUSE_PROMPT)  # the title
        self.send(b"\r")
        self.expect(PAUSE_PROMPT)  # the opening screen
        self.send(b"\r")
        self.expect(MENU_PROMPT)

    def hang_up(self):
        self.hung_up_at = time.monotonic()
        if self.caller >= 0:
            os.close(self.caller)
            self.caller = -1

    def signal(self, number):
        self.proc.send_signal(number)

    def wait(self, timeout=30.0):
        """The exit code once the door ends; the caller reads meanwhile."""
        deadline = time.monotonic() + timeout * slowness()
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("%s: the door did not end" % self.transport)
            if self.caller >= 0:
                if not self.pump(0.01):
                    time.sleep(0.002)
            else:
                time.sleep(0.002)
        self.exited_at = time.monotonic()
        self.exit_code = self.proc.returncode
        return self.exit_code

    def line_modes(self):
        """The pty's settings as the caller's end sees them (a pty only)."""
        return termios.tcgetattr(self.keep[0] if self.keep else self.caller)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.caller >= 0:
            os.close(self.caller)
            self.caller = -1
        for fd in self.keep:
            os.close(fd)
        self.keep = []


def written_back_ok(node, renames=None, minutes=(60, 59)):
    """The drop file is the one the door read, but for the minutes left, as a
    whole file of CR LF lines; returns a reason when it is not."""
    data = node.drop()
    lines = data.split(b"\r\n")
    if not data.endswith(b"\r\n") or len(lines) != 53:
        return "not 52 whole CR LF lines: %r" % data[-80:]
    original = node.drop_bytes.split(b"\r\n")
    for n, (got, was) in enumerate(zip(lines, original), start=1):
        if n == MINUTES_LINE:
            if int(got) not in minutes:
                return "line 19 is %r" % got
        elif got != was:
            return "line %d is %r, was %r" % (n, got, was)
    if renames is not None:
        times = renames.count(node.drop_name)
        if times != 1:
            return "written back %d times" % times
    if node.leftovers():
        return "left %r" % node.leftovers()
    return None


def run_cases(cases, workers):
    """Runs each case, a tuple (function, its arguments...), in parallel;
    prints a line a case (its name, its arguments, how long it took) and
    every failure's traceback. Returns the exit status: 1 if any failed."""
    import traceback

    def run(case):
        start = time.monotonic()
        try:
            case[0](*case[1:])
            return None, time.monotonic() - start
        except Exception:
            return traceback.format_exc(), time.monotonic() - start

    results = run_parallel([lambda c=c: run(c) for c in cases], workers=max(1, workers))
    labels = [[case[0].__name__] + ["-" if a is None else str(a) for a in case[1:]] for case in cases]
    widths = [max(len(label[i]) for label in labels if i < len(label)) for i in range(max(map(len, labels), default=0))]
    failed = 0
    for label, (failure, took) in zip(labels, results):
        columns = " ".join(text.ljust(width) for text, width in zip(label, widths))
        print("%-4s %s %5.1f s" % ("ok" if failure is None else "FAIL", columns, took))
        if failure is not None:
            failed += 1
            print(failure)
    print("%d of %d cases passed" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


def run_parallel(jobs, workers=8):
    """Runs callables in threads; returns their results (or exceptions)."""
    import concurrent.futures
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(job) for job in jobs]
        out = []
        for future in futures:
            try:
                out.append(future.result())
            except Exception as failure:  # reported by the caller
                out.append(failure)
        return out

