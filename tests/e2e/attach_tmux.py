#!/usr/bin/env python3
"""A sysop attaches a terminal to a headless node, end to end.

The door runs as a BBS starts it: /FD, the caller on a pty (this script holds
the master), no terminal of the sysop's. In the sysop's own terminal (tmux)
`zentharo --nodes` lists the session with the caller's name, and `zentharo
--attach N` shows the caller's current screen and both status lines at
once, with nothing to wait for (how fast is bench/'s to measure); a second
attach is refused. Up gives five minutes, which the DOOR.SYS
written back at Q carries; F10 chat sends the sysop's typing to the caller
and Esc gives the caller's screen back; F5 runs a shell in the attached
terminal, in the node's directory and in the foreground of its own process
group, and exit comes back; Ctrl-] detaches with status 0 and the session
goes on. An attach as another user finds the console out of its reach, and
one with an unknown TERM is refused naming it; the door goes on after both.
Not one byte reaches the caller because of an attach, a refusal or a detach.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
import doornode as d  # noqa: E402
import tmuxpane as t  # noqa: E402
from tmuxpane import fail  # noqa: E402

t.require_build_and_tmux()

# Clear of the nodes other tests run at the same time.
NODE = 20000 + os.getpid() % 10000
ATTACH = "'%s' --attach %d" % (d.door_binary(), NODE)
W = "main"


def attached_screen_matches(sysop, door):
    pane = sysop.pane(W)
    caller = t.caller_screen(door)
    return ([r.rstrip() for r in pane[:23]] == [r.rstrip() for r in caller[:23]] and "JOHN DOE" in pane[23]
            and "HOME=Help" in pane[24])


def nodes_lists_the_session(door):
    rows = t.listed(NODE, door.proc.pid)
    if len(rows) != 1 or "JOHN DOE" not in rows[0] or "/FD tty" not in rows[0] or door.node.drop_path not in rows[0]:
        fail("--nodes does not list the session: %r" % t.nodes()[1])
    print("ok: --nodes lists the node, its process, the caller, the line and the drop file")


def attach(sysop, door):
    t.quiet(door)
    mark = len(door.received)
    sysop.run(W, ATTACH + "; echo \"attach exit $?\"")
    t.wait_until("the caller's screen and both status lines", lambda: attached_screen_matches(sysop, door), 20)
    if not any("Ctrl-]=Detach" in row for row in sysop.pane(W)[23:25]):
        fail("the attached terminal's status lines do not say how to detach")
    if t.quiet(door) or len(door.received) != mark:
        fail("the caller received %r because of the attach" % bytes(door.received[mark:]))
    if not t.listed(NODE, door.proc.pid)[0].endswith("(attached)"):
        fail("--nodes does not show the node attached")
    print("ok: --attach shows the caller's screen and both status lines, and how to detach")


def second_attach_refused(sysop, door):
    sysop.open("second")
    mark = len(door.received)
    sysop.run("second", ATTACH + "; echo \"second exit $?\"")
    sysop.wait_for("second", "second exit 8")
    if not sysop.shows("second", "already has a sysop attached"):
        fail("a second attach is not refused with the door's message")
    if not attached_screen_matches(sysop, door):
        fail("the first attached terminal lost the session")
    if t.quiet(door) or len(door.received) != mark:
        fail("the caller received %r because of a second attach" % bytes(door.received[mark:]))
    sysop.tmux("kill-window", "-t", sysop.target("second"))
    print("ok: a second attach is refused with a message, and the first goes on")


def up_gives_five_minutes(sysop):
    left = sysop.minutes_left(W)
    sysop.keys(W, "Up")
    sysop.wait_row(W, 25, "five more minutes",
                   lambda r: "HOME=Help" in r and int(r[70:73]) - left in (5, 4))
    print("ok: Up gives five minutes")


def chat(sysop, door):
    before = t.caller_screen(door)
    mark = len(door.received)
    sysop.keys(W, "F10")
    door.expect(b"Sysop CHAT active at ")
    sysop.wait_for(W, "Sysop CHAT active at ")
    sysop.type(W, "hi caller")
    sysop.keys(W, "Enter")
    t.wait_until("the sysop's typing on the caller's screen",
                 lambda: door.pump(0.05) and t.caller_screen(door)[2].rstrip() == "hi caller")
    door.send(b"hello sysop\r")
    sysop.wait_for(W, "hello sysop")
    sysop.keys(W, "Escape")
    door.expect(b"Sysop CHAT ended at ")
    door.expect(b"Continue")
    t.quiet(door, 0.3)
    door.send(b"\r")
    t.quiet(door)
    if t.caller_screen(door)[:23] != before[:23]:
        fail("the caller's screen did not come back after the chat")
    t.wait_until("the attached terminal back at the caller's screen", lambda: attached_screen_matches(sysop, door))
    if b"hello sysop" in door.received[mark:]:
        fail("the caller's own typing was echoed back as the sysop's")
    print("ok: F10 chat: the sysop's typing reaches the caller, Esc gives the caller's screen back")


def shell(sysop, door):
    mark = len(door.received)
    sysop.keys(W, "F5")
    door.expect(b"Sysop has exited to DOS ...")
    sysop.wait_for(W, "type exit to go back to the caller")
    sysop.wait_for(W, t.PROMPT.strip())
    # The node's directory; and the shell's group is the terminal's
    # foreground group (fields 5 and 8 of /proc/PID/stat): job control.
    sysop.run(W, "pwd; echo group $(cut -d' ' -f5,8 /proc/$$/stat | tr ' ' =)")
    sysop.wait_for(W, door.node.dir)
    row = t.wait_until("the shell's group", lambda: [r for r in sysop.pane(W) if r.startswith("group ")])[0]
    group, foreground = row.split()[1].split("=")
    if group != foreground:
        fail("the shell does not lead the terminal's foreground group: %r" % row)
    if b"I'm back" in door.received[mark:]:
        fail("the door came back before the shell ended")
    sysop.run(W, "exit")
    door.expect(b"I'm back. Thanks for waiting!")
    door.expect(b"Continue")
    t.quiet(door, 0.3)
    door.send(b"\r")
    door.expect(d.MENU_PROMPT)
    t.wait_until("the attached terminal back at the caller's screen", lambda: attached_screen_matches(sysop, door))
    print("ok: F5 runs a shell in the attached terminal, in the node's directory, with job control; exit returns")


def detach(sysop, door):
    t.quiet(door)
    mark = len(door.received)
    sysop.keys(W, "C-]")
    sysop.wait_for(W, "attach exit 0")
    if t.quiet(door) or len(door.received) != mark:
        fail("the caller received %r because of the detach" % bytes(door.received[mark:]))
    if sysop.flag(W, "alternate_on") != "0":
        fail("the terminal was not put back")
    sysop.run(W, "echo back-$((40+2))")
    sysop.wait_for(W, "back-42")
    if t.listed(NODE, door.proc.pid)[0].endswith("(attached)"):
        fail("--nodes still shows the node attached")
    door.send(b"1\r")
    door.expect(b"SCREEN ONE")
    door.expect(d.PAUSE_PROMPT)
    door.send(b"\r")
    door.expect(d.MENU_PROMPT)
    print("ok: Ctrl-] detaches with status 0, the terminal is back as it was, and the session goes on")


def refused(sysop, door, tag, command, message, what, status=8):
    t.quiet(door)
    mark = len(door.received)
    sysop.run(W, command + "; echo \"%s exit $?\"" % tag)
    sysop.wait_for(W, "%s exit %d" % (tag, status))
    sysop.wait_for(W, message)
    if t.quiet(door) or len(door.received) != mark:
        fail("the caller received %r because of %s" % (bytes(door.received[mark:]), what))
    if t.listed(NODE, door.proc.pid)[0].endswith("(attached)"):
        fail("the node counts as attached after %s" % what)
    door.send(b"x\x08")
    door.expect(b"\x08 \x08")
    print("ok: %s is refused (%s), status %d, and the door goes on" % (what, message, status))


def quit_writes_back_the_minutes(door):
    door.send(b"Q\r")
    door.expect(d.RETURNING)
    if door.wait() != 0:
        fail("the door ended with status %d" % door.exit_code)
    problem = d.written_back_ok(door.node, minutes=(65, 64))
    if problem:
        fail("DOOR.SYS after Q: " + problem)
    if t.listed(NODE):
        fail("--nodes still lists the session after Q")
    print("ok: DOOR.SYS written back at Q carries the five minutes; --nodes no longer lists the session")


def main():
    sysop = t.Sysop("attach")
    lines = list(d.DOOR_SYS)
    lines[3] = str(NODE)  # the node, as --node says, so the write-back is the file read
    node = d.Node(drop_bytes=d.door_sys_bytes(lines))
    door = d.Door(node, "fd-pty", args=[node.config_path, "/FD", "--node", str(NODE)])
    try:
        door.to_menu()
        t.quiet(door)
        sysop.open(W)
        nodes_lists_the_session(door)
        attach(sysop, door)
        second_attach_refused(sysop, door)
        up_gives_five_minutes(sysop)
        chat(sysop, door)
        shell(sysop, door)
        detach(sysop, door)
        # The kernel keeps another user out of the console's directory.
        refused(sysop, door, "other-user", "setpriv --reuid=65534 --regid=65534 --clear-groups " + ATTACH,
                "1 session of other users on node %d cannot be reached from here" % NODE, "an attach as another user",
                status=7)
        refused(sysop, door, "unknown-term", "TERM=no-such-terminal " + ATTACH, "TERM=no-such-terminal", "an unknown TERM")
        quit_writes_back_the_minutes(door)
        if node.error_log():
            fail("an error was logged: %r" % node.error_log())
    except (t.Failure, AssertionError) as failure:
        print("FAIL: %s" % failure)
        print("\n".join(sysop.pane(W)))
        print("door stderr: %r" % node.stderr())
        return 1
    finally:
        door.close()
        sysop.stop()
    node.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
