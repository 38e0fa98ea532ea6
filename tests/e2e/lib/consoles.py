"""The console endpoint from outside, for the end-to-end tests: the attach
protocol spoken by hand, the attach command run on a pty of the test's own
(its size and TERM chosen), doors and other processes run as another local
user, and a door of the test's making that answers like one.

Another user is `OTHER` (nobody); tests that need to be root to be it say
so with `need_root()`."""

import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

import doornode as d

OTHER = 65534
# A Python that another user can run too (this one may be in root's home).
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable

# The attach protocol's message types.
HELLO, TERM_TYPE, CODESET, WINDOW, ATTACH = b"H", b"T", b"C", b"W", b"A"
SESSION, REFUSED, ATTACHED, DETACHED = b"N", b"R", b"K", b"X"


def need_root():
    """Whether this run can be another user; a case that needs it skips."""
    return os.geteuid() == 0


def as_user(uid):
    """A preexec function that becomes `uid` (its group the same number)."""
    def become():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)
    return become


def private_dir(uid, mode=0o700):
    """A directory of `uid`'s own, mode 0700."""
    path = tempfile.mkdtemp(prefix="hingework-user-")
    os.chown(path, uid, uid)
    os.chmod(path, mode)
    return path


def run_dir():
    """A run directory as the install makes it: root's, 1777."""
    path = tempfile.mkdtemp(prefix="hingework-run-")
    os.chmod(path, 0o1777)
    return path


def give_node(node, uid):
    """The node directory and its files become `uid`'s."""
    os.chown(node.dir, uid, uid)
    for name in os.listdir(node.dir):
        os.chown(os.path.join(node.dir, name), uid, uid)


def node_on(number):
    """A node whose DOOR.SYS names node `number`, as --node does."""
    lines = list(d.DOOR_SYS)
    lines[3] = str(number)
    return d.Node(drop_bytes=d.door_sys_bytes(lines))


def start_door(node, number, env=None, uid=None):
    """The door on the node, headless (/FD on a pty), at the menu."""
    door = d.Door(node, "fd-pty", args=[node.config_path, "/FD", "--node", str(number)], env=env,
                  preexec=as_user(uid) if uid is not None else None)
    door.to_menu()
    return door


def environment(**changes):
    """The test's environment with some variables changed (None: removed)."""
    env = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def zentharo(args, env=None, uid=None, timeout=20):
    """The command (--nodes, --attach ...) without a terminal: (status, stdout, stderr)."""
    out = subprocess.run([d.door_binary()] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env, timeout=timeout * d.slowness(),
                         preexec_fn=as_user(uid) if uid is not None else None)
    return out.returncode, out.stdout.decode("utf-8", "replace"), out.stderr.decode("utf-8", "replace")


def fds_of(pid):
    """Where each descriptor of a process points."""
    links = []
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                links.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:
                pass
    except OSError:
        pass
    return links


class PtyAttach:
    """`zentharo --attach ...` with a pty of this test's as its terminal:
    the test reads what it draws and types on the master."""

    def __init__(self, args, rows=25, cols=80, env=None, uid=None, term="xterm"):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.slave_name = os.ttyname(self.slave)
        if uid is not None:
            os.chown(self.slave_name, uid, -1)
        env = dict(env if env is not None else os.environ)
        env.update(TERM=term, LC_ALL="C.UTF-8", SHELL="/bin/sh", PS1="sysop$ ", ENV="")
        become = as_user(uid) if uid is not None else None

        def preexec():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if become:
                become()
        self.proc = subprocess.Popen([d.door_binary()] + args, stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, env=env, preexec_fn=preexec, close_fds=True)
        self.out = bytearray()
        os.set_blocking(self.master, False)

    def pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.out += os.read(self.master, 1 << 16)
            except OSError:
                return False
        return True

    def expect(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout * d.slowness()
        while text not in self.out:
            if time.monotonic() > deadline:
                raise AssertionError("the attach command's terminal never showed %r; it shows %r" %
                                     (text, bytes(self.out[-400:])))
            self.pump(0.05)

    def type(self, data):
        os.write(self.master, data)

    def wait(self, timeout=15.0):
        deadline = time.monotonic() + timeout * d.slowness()
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                raise AssertionError("the attach command did not end; it shows %r" % bytes(self.out[-400:]))
            self.pump(0.02)
        self.pump(0.05)
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def message(kind, body=b""):
    return kind + struct.pack(">H", len(body)) + body


def window(rows, cols):
    return message(WINDOW, struct.pack(">HH", rows, cols))


class Client:
    """The attach protocol spoken by hand to a door's socket."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10 * d.slowness())
        self.sock.connect(path)
        self.data = b""

    def send(self, data, fd=None):
        if fd is None:
            self.sock.sendall(data)
        else:
            self.sock.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("i", fd))])

    def next(self):
        """The next message (type, body); None once the door has closed."""
        while True:
            if len(self.data) >= 3:
                length = struct.unpack(">H", self.data[1:3])[0]
                if len(self.data) >= 3 + length:
                    kind, body = self.data[:1], self.data[3:3 + length]
                    self.data = self.data[3 + length:]
                    return kind, body
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.data += chunk

    def close(self):
        self.sock.close()


def socket_of(door, directory=None):
    """The path of the door's console socket, in the test's console directory
    (or `directory`)."""
    where = directory or os.path.join(d.CONSOLES, "hingework")
    want = ".".join(["node" + door.args[door.args.index("--node") + 1], ""])
    deadline = time.monotonic() + 5 * d.slowness()
    while time.monotonic() < deadline:
        try:
            names = [n for n in os.listdir(where) if n.startswith(want)]
        except OSError:
            names = []
        if names:
            return os.path.join(where, sorted(names)[0])
        time.sleep(0.02)
    raise AssertionError("no console socket of the door in %s" % where)


# A door of the test's making, run as another user: it listens where a door
# would, answers the hello, and does what the test asks with a terminal it
# is handed. `keep` is the hostile door: it keeps the terminal after saying
# it let go, and logs whatever it can still read from it. `once` answers one
# hello and then stops listening, its name left behind.
FAKE_DOOR = r"""
import os, select, socket, struct, sys, time
path, mode, log_path, ready_path = sys.argv[1:5]
log = open(log_path, "a")
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
listener.listen(8)
open(ready_path, "w").close()

def send(c, kind, body=b""):
    c.sendall(kind + struct.pack(">H", len(body)) + body)

summary = b"\0".join([b"4242", b"0", str(os.getpid()).encode(), b"FAKE CALLER", b"10", b"1", b"local",
                      b"/nowhere/DOOR.SYS", b"0"])
kept = []
while True:
    c, _ = listener.accept()
    while True:
        data, ancillary, _, _ = c.recvmsg(4096, socket.CMSG_SPACE(16))
        for level, kind, fds in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                kept += list(struct.unpack("%di" % (len(fds) // 4), fds[:len(fds) // 4 * 4]))
        if not data:
            break
        if data.startswith(b"H"):
            send(c, b"N", summary)
            if mode == "once":
                c.close()
                listener.close()
                time.sleep(60)
        if b"A\0\0" in data:
            send(c, b"K")
            time.sleep(0.3)
            send(c, b"X", b"detached")
            c.close()
            log.write("let go\n")
            log.flush()
            # What a door that kept the terminal could still read of it.
            until = time.monotonic() + float(os.environ.get("KEEP_SECONDS", "3"))
            for fd in kept:
                os.set_blocking(fd, False)
            while time.monotonic() < until:
                for fd in kept:
                    try:
                        got = os.read(fd, 4096)
                        log.write("read %r\n" % got)
                    except BlockingIOError:
                        pass
                    except OSError as e:
                        log.write("error %d\n" % e.errno)
                log.flush()
                time.sleep(0.05)
            log.write("done\n")
            log.flush()
            time.sleep(60)
            break
"""


class FakeDoor:
    """FAKE_DOOR at `path`, as `uid`."""

    def __init__(self, path, mode, uid):
        self.work = private_dir(uid)
        self.script = os.path.join(self.work, "door.py")
        self.log = os.path.join(self.work, "log")
        ready = os.path.join(self.work, "ready")
        with open(self.script, "w") as f:
            f.write(FAKE_DOOR)
        self.proc = subprocess.Popen([PYTHON, self.script, path, mode, self.log, ready],
                                     preexec_fn=as_user(uid), env=environment(KEEP_SECONDS="2"))
        deadline = time.monotonic() + 10 * d.slowness()
        while not os.path.exists(ready):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise AssertionError("the fake door did not start")
            time.sleep(0.02)

    def logged(self):
        try:
            with open(self.log) as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.work, ignore_errors=True)
