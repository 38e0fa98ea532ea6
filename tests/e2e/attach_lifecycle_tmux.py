#!/usr/bin/env python3
"""Console sessions coming and going, end to end, with callers on ptys and
the doors on /FD.

A session that ends while attached lets the terminal go with status 0;
after SIGTERM and after a hang-up `zentharo --nodes` no longer lists it. Two sessions on one node are both listed, `--attach N` alone lists
them and picks none, and each is attached by its pid. A SIGKILLed door
leaves nothing that stops the next session on its node. A door that dies
while attached leaves the sysop's terminal put back by the attach command;
an attach command killed, or a terminal closed, while attached detaches the
door, whose session goes on and can be attached again; any of these
detaches ends a running chat as Esc does. A socket in the sysop's console
directory that another user's process listens on is skipped and summed up,
and that process never receives a byte, let alone the terminal.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
import doornode as d  # noqa: E402
import tmuxpane as t  # noqa: E402
from tmuxpane import fail  # noqa: E402

t.require_build_and_tmux()

# Clear of the nodes other tests run at the same time.
BASE = 10000 + os.getpid() % 3000 * 3
ENDING, SHARED, FOREIGN = BASE, BASE + 1, BASE + 2
W = "main"
doors = []


def start(node_number, caller):
    lines = list(d.DOOR_SYS)
    lines[9] = caller
    node = d.Node(drop_bytes=d.door_sys_bytes(lines))
    door = d.Door(node, "fd-pty", args=[node.config_path, "/FD", "--node", str(node_number)])
    doors.append(door)
    door.to_menu()
    t.quiet(door, 0.2)
    t.wait_until("the session listed", lambda: t.listed(node_number, door.proc.pid))
    return door


def attach_command(node_number, pid=None):
    return "'%s' --attach %d%s" % (d.door_binary(), node_number, " --pid %d" % pid if pid else "")


def attach(sysop, window, node_number, door, tag):
    """Attaches `window` to the door's session; the caller's name shows."""
    sysop.run(window, attach_command(node_number, door.proc.pid) + "; echo \"%s exit $?\"" % tag)
    caller = door.node.drop().split(b"\r\n")[9].decode()
    sysop.wait_row(window, 24, "the attached session's caller", lambda r: caller in r)


def still_serves(door):
    t.quiet(door, 0.2)
    door.send(b"x\x08")
    door.expect(b"\x08 \x08")


def attached(node_number, door):
    rows = t.listed(node_number, door.proc.pid)
    return bool(rows) and rows[0].endswith("(attached)")


def ended_sessions_are_not_listed(sysop):
    door = start(ENDING, "TERM ME")
    attach(sysop, W, ENDING, door, "ended")
    door.signal(signal.SIGTERM)
    if door.wait() != 0:
        fail("SIGTERM: status %d" % door.exit_code)
    sysop.wait_for(W, "the session has ended")
    sysop.wait_for(W, "ended exit 0")
    if sysop.flag(W, "alternate_on") != "0":
        fail("the session's end left the attached terminal in full-screen mode")
    if t.listed(ENDING):
        fail("--nodes lists a session ended by SIGTERM")
    door = start(ENDING, "HANG UP")
    door.hang_up()
    door.wait()
    if t.listed(ENDING):
        fail("--nodes lists a session whose caller hung up")
    print("ok: a session ending while attached lets the terminal go (status 0); after SIGTERM and after a "
          "hang-up --nodes no longer lists the session")


def two_sessions_on_one_node(sysop):
    alice = start(SHARED, "ALICE ONE")
    bob = start(SHARED, "BOB TWO")
    rows = t.listed(SHARED)
    if len(rows) != 2 or "ALICE ONE" not in rows[0] or "BOB TWO" not in rows[1] or rows[0].split()[1] != "0" \
            or rows[1].split()[1] != "1":
        fail("two sessions on one node: %r" % rows)
    sysop.run(W, attach_command(SHARED) + "; echo \"pick exit $?\"")
    sysop.wait_for(W, "pick exit 7")
    if not (sysop.shows(W, "--pid picks one") and sysop.shows(W, "ALICE ONE") and sysop.shows(W, "BOB TWO")):
        fail("--attach on a node of two sessions does not list them")
    for n, door in enumerate((alice, bob)):
        attach(sysop, W, SHARED, door, "pid%d" % n)
        sysop.keys(W, "C-]")
        sysop.wait_for(W, "pid%d exit 0" % n)
    print("ok: two sessions on one node are both listed, and each is attached by its pid")
    return alice, bob


def sigkill_leaves_nothing(sysop, alice):
    alice.proc.send_signal(signal.SIGKILL)
    alice.wait()
    if t.listed(SHARED, alice.proc.pid):
        fail("a SIGKILLed door is still listed")
    carol = start(SHARED, "CAROL THREE")
    rows = t.listed(SHARED, carol.proc.pid)
    if rows[0].split()[1] != "0":
        fail("the next session did not get the killed door's instance: %r" % rows)
    attach(sysop, W, SHARED, carol, "carol")
    print("ok: a SIGKILLed door leaves nothing behind: the next session on the node takes its name")
    return carol


def door_dies_while_attached(sysop, carol):
    carol.proc.send_signal(signal.SIGKILL)
    carol.wait()
    sysop.wait_for(W, "carol exit 10")
    if sysop.flag(W, "alternate_on") != "0":
        fail("the terminal was left in the dead door's full-screen mode")
    sysop.run(W, "echo typed-$((6*7))")
    sysop.wait_for(W, "echo typed-$((6*7))")  # echoed as typed: the modes are back
    sysop.wait_for(W, "typed-42")
    print("ok: a door that dies while attached leaves the terminal put back by the attach command (status 10)")


def attach_command_killed(sysop, bob):
    attach(sysop, W, SHARED, bob, "killed")
    if not attached(SHARED, bob):
        fail("not attached")
    command = t.wait_until("the attach command's process", lambda: attach_pid(SHARED))
    mark = len(bob.received)
    os.kill(command, signal.SIGKILL)
    t.wait_until("the door to let go", lambda: not attached(SHARED, bob), 2)
    if t.quiet(bob) or len(bob.received) != mark:
        fail("the caller received bytes because the attach command was killed")
    still_serves(bob)
    attach(sysop, W, SHARED, bob, "again")
    sysop.keys(W, "C-]")
    sysop.wait_for(W, "again exit 0")
    print("ok: an attach command killed while attached detaches; the session goes on and can be attached again")


def terminal_closed(sysop, bob):
    sysop.open("gone")
    attach(sysop, "gone", SHARED, bob, "gone")
    sysop.tmux("kill-window", "-t", sysop.target("gone"))
    t.wait_until("the door to let go", lambda: not attached(SHARED, bob), 3)
    still_serves(bob)
    attach(sysop, W, SHARED, bob, "after")
    sysop.keys(W, "C-]")
    sysop.wait_for(W, "after exit 0")
    print("ok: closing the sysop's terminal detaches; the session goes on and can be attached again")


def attach_pid(node_number):
    want = [b"--attach", str(node_number).encode()]
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv[0].endswith(b"zentharo") and argv[1:3] == want:
            return int(entry)
    return None


def chat_ends_at_any_detach(sysop, bob):
    """Ctrl-], the attach command killed, the terminal closed: each ends a
    running chat as Esc does, and the caller goes on."""
    def ctrl_bracket(window):
        sysop.keys(window, "C-]")

    def killed(window):
        os.kill(t.wait_until("the attach command's process", lambda: attach_pid(SHARED)), signal.SIGKILL)

    def closed(window):
        sysop.tmux("kill-window", "-t", sysop.target(window))

    for n, (how, detach) in enumerate([("Ctrl-]", ctrl_bracket), ("the attach command killed", killed),
                                       ("the terminal closed", closed)]):
        window = "chat%d" % n
        sysop.open(window)
        attach(sysop, window, SHARED, bob, window)
        before = t.caller_screen(bob)
        sysop.keys(window, "F10")
        bob.expect(b"Sysop CHAT active at ")
        detach(window)
        bob.expect(b"Sysop CHAT ended at ")
        bob.expect(b"Continue")
        t.quiet(bob, 0.3)
        bob.send(b"\r")
        t.quiet(bob)
        if t.caller_screen(bob)[:23] != before[:23]:
            fail("after %s the caller's screen did not come back" % how)
        still_serves(bob)
        if attached(SHARED, bob):
            fail("still attached after %s" % how)
        if n == 0:
            sysop.wait_for(window, "%s exit 0" % window)
        if n < 2:
            sysop.tmux("kill-window", "-t", sysop.target(window))
    print("ok: a chat ends as with Esc when the sysop detaches, the attach command is killed or the terminal closes")


# Holds a socket bound in the sysop's own console directory, handed to it
# unlistened, so that the kernel names this other user as whoever listens.
HOLDER = r"""
import os, socket, sys
log = open(sys.argv[2], "a")
s = socket.socket(fileno=int(sys.argv[1]))
s.listen(8)
open(sys.argv[3], "w").close()
while True:
    c, _ = s.accept()
    while True:
        data, ancillary, flags, _ = c.recvmsg(4096, socket.CMSG_SPACE(64))
        log.write("%d %d\n" % (len(data), len(ancillary)))
        log.flush()
        if not data and not ancillary:
            break
    c.close()
"""


def foreign_name_holder(sysop):
    work = tempfile.mkdtemp()
    os.chmod(work, 0o777)
    script, log, ready = (os.path.join(work, n) for n in ("holder.py", "log", "ready"))
    with open(script, "w") as f:
        f.write(HOLDER)
    name = os.path.join(d.CONSOLES, "hingework", "node%d.0" % FOREIGN)
    bound = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bound.bind(name)
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    holder = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", python, script,
                               str(bound.fileno()), log, ready], pass_fds=(bound.fileno(),))
    bound.close()
    try:
        t.wait_until("the other user's process to hold the name", lambda: os.path.exists(ready))
        sysop.run(W, attach_command(FOREIGN) + "; echo \"foreign exit $?\"")
        sysop.wait_for(W, "foreign exit 7")
        if not sysop.shows(W, "1 more session on node %d cannot be reached from here" % FOREIGN):
            fail("--attach does not sum up the socket held by another user")
        status, rows, errors = t.nodes()
        if status != 0 or len([e for e in errors.splitlines() if "not listed (outside" in e]) != 1:
            fail("--nodes does not sum up the socket held by another user in a line: %r" % errors)
        if any(row.split()[:1] == [str(FOREIGN)] for row in rows):
            fail("--nodes lists the other user's socket as a session")
        time.sleep(0.3)
        with open(log) as f:
            got = f.read().split("\n")
        if not got[0] or any(line and line != "0 0" for line in got):
            fail("the other user's process received something: %r" % got)
    finally:
        holder.kill()
        holder.wait()
        os.unlink(name)
    print("ok: a socket of the sysop's directory held by another user's process is skipped, summed up, and "
          "receives not a byte")


def main():
    sysop = t.Sysop("lifecycle")
    try:
        sysop.open(W)
        ended_sessions_are_not_listed(sysop)
        alice, bob = two_sessions_on_one_node(sysop)
        carol = sigkill_leaves_nothing(sysop, alice)
        door_dies_while_attached(sysop, carol)
        attach_command_killed(sysop, bob)
        terminal_closed(sysop, bob)
        chat_ends_at_any_detach(sysop, bob)
        foreign_name_holder(sysop)
        for door in doors:
            if door.node.error_log():
                fail("an error was logged: %r" % door.node.error_log())
    except (t.Failure, AssertionError) as failure:
        print("FAIL: %s" % failure)
        print("\n".join(sysop.pane(W)))
        return 1
    finally:
        for door in doors:
            door.close()
        sysop.stop()
    for door in doors:
        door.node.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
