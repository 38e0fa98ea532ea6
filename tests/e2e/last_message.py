#!/usr/bin/env python3
"""The last message reaches the caller whole, on the real door, though the
BBS stops relaying the moment the door exits.

The reader models WWIV's copier: before each read it looks whether the
door has exited, and stops if so (bbs/exec_unix.cpp reads the pty a byte
at a time, its socket pump a piece every 100 ms). On a pty it takes a piece
every 20 ms, or for a short message a byte at a time, as on a busy machine,
so a door that exits at once loses what is still in the pty; on a socket
pair, a piece every 100 ms. The messages: the farewell after the caller's
time ran out, on a pty and on a socket (DOOR32.SYS, which is not written
back, so the door ends straight after it), and a failure told on standard
error when standard error is the BBS's pty, as in WWIV's STDIO mode.

Every case has its own node; the time-outs only guard a hang."""

import fcntl
import os
import pty
import select
import socket
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

# How the farewell ends, as the door sends it to an ANSI caller.
FAREWELL_END = b" reloads.\x1b[0m\x1b[23;57f\x1b[1;37;40m \x1b[0m\r\n\r\n"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def copy_until_exit(proc, fd, piece, pause):
    """What the BBS relays: `piece` bytes at a time with `pause` seconds
    between reads, none once the door has exited; the ANSI probe answered."""
    got = bytearray()
    deadline = time.monotonic() + 60 * d.slowness()
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if proc.poll() is not None:
            return bytes(got)
        if not ready:
            continue
        try:
            data = os.read(fd, piece)
        except OSError:
            return bytes(got)
        if not data:
            return bytes(got)
        got += data
        if got.endswith(d.PROBE):
            os.write(fd, d.PROBE_ANSWER)
        time.sleep(pause)
    proc.kill()
    proc.wait()
    raise AssertionError("the door did not end; it sent %r" % bytes(got[-200:]))


def start(node, args, line, stderr):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    env["HINGEWORK_CONSOLE_DUMP"] = node.dump_path

    def controlling_terminal():
        if os.isatty(0):
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    return subprocess.Popen([d.door_binary()] + args, cwd=node.dir, env=env, stdin=line, stdout=line, stderr=stderr,
                            start_new_session=True, close_fds=True, preexec_fn=controlling_terminal)


def time_is_up():
    """A caller with a minute left, as a stdio door's DOOR32.SYS says: the
    farewell follows the title at once, and the door ends straight after."""
    lines = ["0", "-1", "38400", "Test BBS 1.0", "17", "JOHN DOE", "JD", "100", "1", "1", "1"]
    return d.Node(drop_name="DOOR32.SYS", drop_bytes="".join(x + "\r\n" for x in lines).encode())


def farewell(line):
    node = time_is_up()
    try:
        if line == "pty":
            master, slave = pty.openpty()
            with open(node.stderr_path, "ab") as err:
                proc = start(node, [node.config_path, "/FD"], slave, err)
            os.close(slave)
            got = copy_until_exit(proc, master, 1024, 0.02)
            os.close(master)
        else:
            ours, theirs = socket.socketpair()
            with open(node.stderr_path, "ab") as err:
                proc = start(node, [node.config_path, "/FD"], theirs, err)
            theirs.close()
            got = copy_until_exit(proc, ours.fileno(), 1024, 0.1)
            ours.close()
        check(proc.wait() == 0, "exit status %r; stderr %r" % (proc.returncode, node.stderr()))
        check(b"Sorry, but your time has expired!" in got, "no time-out message: %r" % got[-300:])
        check(got.endswith(FAREWELL_END), "the farewell was cut: it ends %r" % got[-120:])
    finally:
        node.remove()


def failure_on_the_pty(_):
    """Descriptors 0 to 2 the BBS's pty and the drop file missing: standard
    error is the caller's line, so the caller gets the one sentence for it,
    and gets it whole; the failure's own line goes to the log."""
    node = d.Node(config=False)
    missing = os.path.join(node.dir, "NO-SUCH-DIRECTORY", "DOOR.SYS")
    with open(node.config_path, "wb") as f:
        f.write(b"%s\r\nTest BBS\r\nSam\r\nSysop\r\n" % missing.encode())
    try:
        master, slave = pty.openpty()
        proc = start(node, [node.config_path, "/FD"], slave, slave)
        os.close(slave)
        got = copy_until_exit(proc, master, 1, 0.0001)
        os.close(master)
        check(proc.wait() == 4, "exit status %r; the caller got %r" % (proc.returncode, got))
        # The BBS left the pty cooked: its own CR before the door's CR LF.
        line = b"The door could not start; the sysop has been told.\r\r\n"
        check(got.endswith(line) and b"ZENTHARO" not in got, "the failure line was cut: %r" % got[-200:])
        check(node.error_log().endswith(missing.encode() + b" - File not found\r\n"), "the log: %r" % node.error_log())
    finally:
        node.remove()


def main():
    cases = [(farewell, "pty"), (farewell, "socket"), (failure_on_the_pty, None)]
    return d.run_cases(cases, workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
