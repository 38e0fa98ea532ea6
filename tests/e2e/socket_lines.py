#!/usr/bin/env python3
"""The caller on a socket the BBS holds, end to end on the real door.

WWIV's DOOR32.SYS, as WWIV on Linux writes it for every mode: line type 0,
the caller's TCP socket on line 2, LF line ends; descriptors 0 and 1 on
/dev/null as in WWIV's socket mode. The door serves the caller on that
socket, headless (the sysop attaches), notices the hang-up; with /FD it
serves descriptors 0 and 1 and leaves the socket to WWIV. A session the
drop file makes local on descriptors that are no terminal ends with the
line status instead of running unseen.

--connect: the door connects to where the BBS listens, a TCP port on
127.0.0.1 the test binds to port 0 and a Unix socket in the node's
directory, and serves the caller there with the write-back and the hang-up,
over /FD and a DOOR32.SYS handle; a connection that cannot be made is the
line status, another host the usage status.

Every case has its own node, node number and sockets; they run in
parallel, the time-outs only guard a hang."""

import fcntl
import os
import pty
import socket
import subprocess
import sys
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import consoles as c  # noqa: E402
import doornode as d  # noqa: E402

# Each case that attaches has a node number of its own, NODE + 1 to 8.
NODE = 40 + os.getpid() % 100 * 20


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def wwiv_door32(handle, node):
    """DOOR32.SYS as WWIV 5.9 writes it on Linux (bbs/dropfile.cpp)."""
    # Line 9 in seconds, as WWIV writes it: an hour.
    lines = ["0", str(handle), "38400", "WWIV 5.9.0", "2", "Test Caller", "CALLER", "10", "3600", "1", str(node)]
    return "".join(line + "\n" for line in lines).encode()


def tcp_pair():
    """A connected TCP pair on the loopback: (the caller's end, the BBS's)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        caller = socket.create_connection(server.getsockname())
        bbs_end, _ = server.accept()
    return caller.detach(), bbs_end.detach()


def attach_and_detach(number):
    """The sysop reaches the headless node's console and lets it go."""
    sysop = c.PtyAttach(["--attach", str(number)])
    try:
        sysop.expect(b"HOME=Help")
        sysop.type(b"\x1d")
        status = sysop.wait()
        check(status == 0, "the attach ended with %r: %r" % (status, bytes(sysop.out[-300:])))
    finally:
        sysop.close()


def quits(door):
    door.send(b"Q\r")
    door.expect(d.RETURNING)
    check(door.wait() == 0, "exit status %r; stderr %r" % (door.exit_code, door.node.stderr()))


def hangs_up(door):
    door.hang_up()
    check(door.wait() == 0, "exit status %r; stderr %r" % (door.exit_code, door.node.stderr()))
    check("Carrier lost" in door.node.console(), "no Carrier lost on the console")


def wwiv_socket_mode(end):
    """WWIV's "DOOR32 (Socket)" mode: the socket on line 2 is the line."""
    number = NODE + (1 if end == "quits" else 2)
    caller, bbs_end = tcp_pair()
    node = d.Node(drop_name="door32.sys", drop_bytes=wwiv_door32(bbs_end, number))
    door = d.Door(node, "handle-socket", door_fd=(caller, bbs_end))  # keeps the BBS's end no more
    try:
        door.to_menu()
        if end == "quits":
            attach_and_detach(number)
            quits(door)
        else:
            hangs_up(door)
        check(node.drop() == node.drop_bytes, "door32.sys was touched")
        check(node.error_log() == b"", "HINGWK.ERR %r" % node.error_log())
    finally:
        door.close()
        node.remove()


def on_wwivs_pty(node, args, bbs_end):
    """The door as WWIV's STDIO mode starts it: descriptors 0 to 2 a pty
    (the test holds its master, as WWIV's copier does), the caller's socket
    inherited as well; TERM set, as a sysop may."""
    door = d.Door(node, "fd-pty", start=False)
    master, slave = pty.openpty()
    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    env.update(HINGEWORK_CONSOLE_DUMP=node.dump_path, TERM="xterm")
    door.proc = subprocess.Popen([d.door_binary()] + args, cwd=node.dir, env=env, stdin=slave, stdout=slave,
                                 stderr=slave, pass_fds=(bbs_end,), start_new_session=True, close_fds=True,
                                 preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    door.caller = master
    os.set_blocking(master, False)
    return door


def wwiv_stdio_mode(fd):
    """WWIV's STDIO mode. With /FD the pty is the line, and the socket is
    WWIV's: what the caller typed there stays unread. Without /FD the door
    takes the socket by the rule, and the pty, which WWIV relays to the
    caller, never becomes the sysop's console: the node stays headless."""
    number = NODE + 3 + (fd == "without /FD")
    caller, bbs_end = tcp_pair()
    node = d.Node(drop_name="door32.sys", drop_bytes=wwiv_door32(bbs_end, number))
    args = [node.config_path] + (["/FD"] if fd == "with /FD" else [])
    door = on_wwivs_pty(node, args, bbs_end)
    try:
        if fd == "with /FD":
            os.write(caller, b"for WWIV")
            door.to_menu()
            quits(door)
            os.set_blocking(bbs_end, False)
            check(os.read(bbs_end, 64) == b"for WWIV", "the door read WWIV's socket")
            os.close(caller)
            return
        pty_side = door.caller
        door.caller = caller
        os.set_blocking(caller, False)
        door.to_menu()
        attach_and_detach(number)
        quits(door)
        try:
            painted = os.read(pty_side, 4096)
        except OSError:
            painted = b""
        check(painted == b"", "the door drew on WWIV's pty: %r" % painted[:200])
        os.close(pty_side)
    finally:
        door.close()
        os.close(bbs_end)
        node.remove()


def run_door(node, args, stdin, stdout, pass_fds=()):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    env["HINGEWORK_CONSOLE_DUMP"] = node.dump_path
    with open(node.stderr_path, "ab") as err:
        proc = subprocess.run([d.door_binary()] + args, cwd=node.dir, env=env, stdin=stdin, stdout=stdout,
                              stderr=err, pass_fds=pass_fds, start_new_session=True, close_fds=True,
                              timeout=60 * d.slowness())
    return proc.returncode


def unseen_local_session(what):
    """Local, by the drop file, on descriptors no one looks at: status 5 and
    one line saying why, nothing served."""
    held = []
    if what == "type 0, handle -1, /dev/null":
        node = d.Node(drop_name="door32.sys", drop_bytes=wwiv_door32(-1, 1))
        args, says = [node.config_path], b"descriptor 0 is /dev/null"
    elif what == "type 0, a listening socket":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        held.append(listener)
        node = d.Node(drop_name="door32.sys", drop_bytes=wwiv_door32(listener.fileno(), 1))
        args, says = [node.config_path], b"handle %d, which is a listening socket" % listener.fileno()
    else:  # DOOR.SYS saying COM0:, /FD on a socket pair
        lines = list(d.DOOR_SYS)
        lines[0] = "COM0:"
        node = d.Node(drop_bytes=d.door_sys_bytes(lines))
        args, says = [node.config_path, "/FD"], b"descriptor 0 is a socket"
    try:
        if what.startswith("DOOR.SYS"):
            ours, theirs = socket.socketpair()
            held += [ours, theirs]
            code = run_door(node, args, theirs, theirs)
        else:
            with open(os.devnull, "r+b") as null:
                code = run_door(node, args, null, null, pass_fds=[s.fileno() for s in held])
        check(code == 5, "exit status %r; stderr %r" % (code, node.stderr()))
        err = node.stderr()
        check(err.count(b"\n") == 1 and b"a local session needs descriptors 0 and 1 to be a terminal" in err and
              says in err, "stderr %r" % err)
        log = node.error_log()
        check(log.count(b"\r\n") == 1 and b"standard input and output" in log, "HINGWK.ERR %r" % log)
        check(node.drop() == node.drop_bytes, "the drop file was touched")
    finally:
        for s in held:
            s.close()
        node.remove()


class Bbs:
    """What the BBS does: listens where it tells the door to connect."""

    def __init__(self, kind, node):
        if kind == "tcp":
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.bind(("127.0.0.1", 0))
            self.target = str(self.sock.getsockname()[1])
            self.shown = "127.0.0.1:" + self.target
        else:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.target = os.path.join(node.dir, "wwivexec.sock")
            self.sock.bind(self.target)
            self.shown = self.target
        self.sock.listen(1)

    def serve(self, node, extra_args=(), transport="handle-socket", door_fd=None):
        """Starts the door as the BBS does and takes its connection: the
        door, whose caller is the accepted socket; `bbs_side` is what the
        door was handed otherwise (a socket it is not told of, the pty)."""
        args = [node.config_path] + list(extra_args) + ["--connect", self.target]
        if transport == "handle-socket" and door_fd is None:
            door_fd = d.Door.handle_pair()
        door = d.Door(node, transport, args=args, door_fd=door_fd)
        self.sock.settimeout(20 * d.slowness())
        try:
            conn, _ = self.sock.accept()
        except socket.timeout:
            door.close()
            raise AssertionError("the door never connected; stderr %r" % node.stderr())
        door.bbs_side = door.caller
        door.caller = conn.detach()
        os.set_blocking(door.caller, False)
        return door

    def close(self):
        self.sock.close()


def connects(kind, end):
    number = NODE + {"tcp": 5, "unix": 7}[kind] + (end == "hangs up")
    lines = list(d.DOOR_SYS)
    lines[3] = str(number)
    node = d.Node(drop_bytes=d.door_sys_bytes(lines))
    renames = d.Renames(node.dir)
    bbs = Bbs(kind, node)
    door = bbs.serve(node, ["--node", str(number)])
    try:
        door.to_menu()
        status, out, _ = c.zentharo(["--nodes"])
        check(("connect " + bbs.shown) in out, "--nodes says %r" % out)
        if end == "quits":
            attach_and_detach(number)
            quits(door)
        else:
            hangs_up(door)
        problem = d.written_back_ok(node, renames)
        check(problem is None, "DOOR.SYS: %s" % problem)
        check(node.error_log() == b"" and node.stderr() == b"", "failures %r %r" % (node.error_log(), node.stderr()))
    finally:
        door.close()
        os.close(door.bbs_side)
        bbs.close()
        renames.close()
        node.remove()


def connects_over_fd_and_handle(what):
    """The connection is the line, whatever /FD or the handle say: what the
    door sends goes there, nothing to the pty or the handed-over socket."""
    node_kind = {"/FD": None, "DOOR32.SYS 2/handle": "door32"}[what]
    if node_kind:
        ours, theirs = d.Door.handle_pair()
        lines = ["2", str(theirs), "38400", "BBS", "1", "JOHN DOE", "JD", "10", "60", "1", "1"]
        node = d.Node(drop_name="DOOR32.SYS", drop_bytes="".join(x + "\r\n" for x in lines).encode())
        bbs = Bbs("tcp", node)
        door = bbs.serve(node, door_fd=(ours, theirs))
    else:
        node = d.Node()
        bbs = Bbs("tcp", node)
        door = bbs.serve(node, ["/FD"], transport="fd-pty")
    try:
        door.to_menu()
        quits(door)
        os.set_blocking(door.bbs_side, False)
        try:
            leaked = os.read(door.bbs_side, 4096)
        except (BlockingIOError, OSError):
            leaked = b""
        check(leaked == b"", "the door wrote to %s: %r" % (what, leaked[:100]))
    finally:
        door.close()
        os.close(door.bbs_side)
        bbs.close()
        node.remove()


def cannot_connect(what):
    node = d.Node()
    if what == "nothing listens on the port":
        with socket.socket() as gone:
            gone.bind(("127.0.0.1", 0))
            target = str(gone.getsockname()[1])
        code_wanted, says = 5, b"cannot connect to 127.0.0.1:%s (--connect): Connection refused" % target.encode()
    elif what == "no socket at the path":
        target = os.path.join(node.dir, "gone.sock")
        code_wanted, says = 5, b"(--connect): No such file or directory"
    else:
        target = "192.0.2.1:23"
        code_wanted, says = 2, b"--connect reaches 127.0.0.1 only, not \"192.0.2.1\""
    try:
        with open(os.devnull, "r+b") as null:
            code = run_door(node, [node.config_path, "--connect", target], null, null)
        check(code == code_wanted, "exit status %r; stderr %r" % (code, node.stderr()))
        err = node.stderr()
        check(err.count(b"\n") == 1 and says in err, "stderr %r" % err)
        check(node.drop() == node.drop_bytes, "DOOR.SYS was touched")
    finally:
        node.remove()


def main():
    cases = [(wwiv_socket_mode, "quits"), (wwiv_socket_mode, "hangs up")]
    cases += [(wwiv_stdio_mode, "with /FD"), (wwiv_stdio_mode, "without /FD")]
    cases += [(unseen_local_session, w) for w in ("type 0, handle -1, /dev/null", "type 0, a listening socket",
                                                  "DOOR.SYS COM0: on a socket")]
    cases += [(connects, k, e) for k in ("tcp", "unix") for e in ("quits", "hangs up")]
    cases += [(connects_over_fd_and_handle, w) for w in ("/FD", "DOOR32.SYS 2/handle")]
    cases += [(cannot_connect, w) for w in ("nothing listens on the port", "no socket at the path", "another host")]
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [x for x in cases if only in x[0].__name__ + " " + " ".join(str(a) for a in x[1:])]
    return d.run_cases(cases, workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
