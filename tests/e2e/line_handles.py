#!/usr/bin/env python3
"""Descriptors that cannot carry a caller, handed to the real door as its
line: a DOOR32.SYS handle that is a listening socket, a UDP socket, a
seqpacket socket, a TCP socket never connected or either end of a pipe,
and /FD on a UDP socket. Each ends with the line status 5, one line on
standard error naming the handle and what it is, and one log line; none
passes for a caller who used the door and hung up (status 0). A TCP
connection the caller reset before the start is such a caller, not a
set-up mistake, and pipes as /FD's pair still carry a whole session.

Every case has its own node directory and its own descriptors (TCP on the
loopback at ports the kernel picks); the time-outs only guard a hang."""

import os
import select
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def door32(handle):
    lines = ["2", str(handle), "38400", "Test BBS 1.0", "17", "JOHN DOE", "JD", "100", "60", "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode()


def run_door(node, args, stdin, stdout, pass_fds=()):
    """The door's exit status, the door started as a BBS starts it."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    env["HINGEWORK_CONSOLE_DUMP"] = node.dump_path
    with open(node.stderr_path, "ab") as err:
        proc = subprocess.Popen([d.door_binary()] + args, cwd=node.dir, env=env, stdin=stdin, stdout=stdout,
                                stderr=err, pass_fds=pass_fds, start_new_session=True, close_fds=True)
    try:
        return proc.wait(timeout=60 * d.slowness())
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError("the door hung")


def listening():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    return [s]


def udp():
    return [socket.socket(socket.AF_INET, socket.SOCK_DGRAM)]


def seqpacket():
    return list(socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET))


def unconnected():
    return [socket.socket(socket.AF_INET, socket.SOCK_STREAM)]


def pipe_end(which):
    def make():
        ends = os.pipe()
        return [ends[which], ends[1 - which]]
    return make


def fileno(thing):
    return thing if isinstance(thing, int) else thing.fileno()


def close_all(things):
    for thing in things:
        if isinstance(thing, int):
            os.close(thing)
        else:
            thing.close()


def handle_is_no_line(make, says):
    """The first descriptor `make` opens is the DOOR32.SYS handle."""
    held = make()
    handle = fileno(held[0])
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(handle))
    try:
        with open(os.devnull, "r+b") as null:
            code = run_door(node, [node.config_path], null, null, pass_fds=(handle,))
        check(code == 5, "exit status %r; stderr %r" % (code, node.stderr()))
        err = node.stderr()
        named = b"handle %d" % handle
        check(err.count(b"\n") == 1 and named in err and says in err, "stderr %r" % err)
        log = node.error_log()
        said = log.split(b" %s - Bad File Number: DOOR32.SYS names %s, which " % (named, named))
        check(log.count(b"\r\n") == 1 and len(said) == 2 and says in said[1], "HINGWK.ERR %r" % log)
        check(node.drop() == node.drop_bytes, "DOOR32.SYS was touched")
    finally:
        close_all(held)
        node.remove()


def fd_on_a_udp_socket(_):
    node = d.Node()
    held = udp()
    try:
        code = run_door(node, [node.config_path, "/FD"], held[0], held[0])
        check(code == 5, "exit status %r; stderr %r" % (code, node.stderr()))
        err = node.stderr()
        check(err.count(b"\n") == 1 and b"/FD" in err and b"connected socket" in err, "stderr %r" % err)
    finally:
        close_all(held)
        node.remove()


def reset_before_the_start(_):
    """The caller connected and reset the connection before the door ran:
    a caller gone, the session ends as a hang-up does."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    caller = socket.create_connection(server.getsockname())
    door_end, _ = server.accept()
    caller.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    caller.close()
    select.select([door_end], [], [], 10)  # the reset has arrived
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(door_end.fileno()))
    try:
        with open(os.devnull, "r+b") as null:
            code = run_door(node, [node.config_path], null, null, pass_fds=(door_end.fileno(),))
        check(code == 0, "exit status %r; stderr %r" % (code, node.stderr()))
        check(node.error_log() == b"", "HINGWK.ERR %r" % node.error_log())
        check("Carrier lost" in node.console(), "no Carrier lost on the console")
    finally:
        for s in (door_end, server):
            s.close()
        node.remove()


def pipes_as_the_fd_pair(_):
    """fd 0 the reading end of one pipe, fd 1 the writing end of another,
    as some BBSes run a stdio door: the menu, and Q ends it with status 0."""
    node = d.Node()
    to_door = os.pipe()
    from_door = os.pipe()
    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    with open(node.stderr_path, "ab") as err:
        proc = subprocess.Popen([d.door_binary(), node.config_path, "/FD"], cwd=node.dir, env=env,
                                stdin=to_door[0], stdout=from_door[1], stderr=err, start_new_session=True,
                                close_fds=True)
    os.close(to_door[0])
    os.close(from_door[1])
    received = bytearray()

    def expect(needle):
        deadline = time.monotonic() + 20 * d.slowness()
        while needle not in received:
            check(time.monotonic() < deadline, "never got %r; the last bytes %r" % (needle, bytes(received[-200:])))
            ready, _, _ = select.select([from_door[0]], [], [], 0.5)
            if ready:
                data = os.read(from_door[0], 1 << 16)
                check(data, "the door closed its output; stderr %r" % node.stderr())
                received.extend(data)
        del received[:received.index(needle) + len(needle)]

    try:
        expect(d.PROBE)
        os.write(to_door[1], d.PROBE_ANSWER)
        for _ in range(2):
            expect(d.PAUSE_PROMPT)
            os.write(to_door[1], b"\r")
        expect(d.MENU_PROMPT)
        os.write(to_door[1], b"Q\r")
        code = proc.wait(timeout=30 * d.slowness())
        check(code == 0, "exit status %r; stderr %r" % (code, node.stderr()))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(to_door[1])
        os.close(from_door[0])
        node.remove()


HANDLES = [
    ("a listening socket", listening, b"listening socket"),
    ("a UDP socket", udp, b"datagram"),
    ("a seqpacket socket", seqpacket, b"datagram or packet"),
    ("a TCP socket never connected", unconnected, b"not connected"),
    ("a pipe's reading end", pipe_end(0), b"pipe"),
    ("a pipe's writing end", pipe_end(1), b"pipe"),
]


def handle(what):
    _, make, says = next(h for h in HANDLES if h[0] == what)
    handle_is_no_line(make, says)


def main():
    cases = [(handle, what) for what, _, _ in HANDLES]
    cases += [(case, None) for case in (fd_on_a_udp_socket, reset_before_the_start, pipes_as_the_fd_pair)]
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [c for c in cases if only in c[0].__name__ or (c[1] and only in c[1])]
    return d.run_cases(cases, workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
