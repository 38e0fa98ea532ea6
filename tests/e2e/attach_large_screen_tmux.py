#!/usr/bin/env python3
"""The sysop's console shows a large screen as the caller has it, whenever
the sysop attaches: before the screen, in the middle of it and after it.

The door runs headless as a BBS starts it (/FD, the caller on a pty this
script holds). The screen is over two megabytes of ANSI art that places its
pieces all over rows 1-23 again and again, so the screen at the end depends
on every byte of it (each piece carries its own number); a console that
missed or reordered any part of it shows other numbers. An attach before the
screen watches all of it go by; one made while the door waits on a caller
who stopped reading halfway comes in the middle; one made at the pause
prompt comes after. Each time the attached terminal's rows 1-23 must be the
caller's rows 1-23 (tests/tools/callerscreen), and Ctrl-] detaches.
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
NODE = 30001 + os.getpid() % 1300 * 2
ATTACH = "'%s' --attach %d" % (d.door_binary(), NODE)
W = "main"
ESC = b"\x1b"


def large_screen(size):
    """Pieces placed by row and column in changing colours, each numbered,
    overwriting each other; nothing goes past column 80 or row 23."""
    pieces = [ESC + b"[0m" + ESC + b"[2J"]
    total = len(pieces[0])
    n = 0
    while total < size:
        row = n * 7 % 23 + 1
        col = n * 13 % 49 + 1
        piece = (ESC + b"[%d;%dH" % (row, col) + ESC + b"[%d;%d;%dm" % (n % 2, 31 + n % 7, 40 + n % 8 // 2) +
                 bytes([0xb0 + n % 3, 0xdb]) + b"#%08d" % n + ESC + b"[0;36m" + bytes([0xdc, 0xdf]) * 10)
        pieces.append(piece)
        total += len(piece)
        n += 1
    return b"".join(pieces)


def shows_the_callers_screen(sysop, door):
    caller = [row.rstrip() for row in t.caller_screen(door)[:23]]

    def same():
        return [row.rstrip() for row in sysop.pane(W)[:23]] == caller

    try:
        t.wait_until("the attached console to show the caller's screen", same, 20)
    except t.Failure:
        fail("the console differs from the caller's screen:\n%s\n--- the caller's:\n%s" %
             ("\n".join(sysop.pane(W)[:23]), "\n".join(caller)))


def attach(sysop):
    sysop.run(W, ATTACH + "; echo \"attach exit $?\"")
    sysop.wait_for(W, "Ctrl-]=Detach", 20)


def detach(sysop):
    sysop.keys(W, "C-]")
    sysop.wait_for(W, "attach exit 0")
    sysop.run(W, "clear")


def back_to_the_menu(door):
    door.send(b"\r")
    door.expect(d.MENU_PROMPT)
    t.quiet(door)


def before(sysop, door):
    attach(sysop)
    shows_the_callers_screen(sysop, door)
    door.send(b"1\r")
    door.expect(d.PAUSE_PROMPT, timeout=60)
    t.quiet(door)
    shows_the_callers_screen(sysop, door)
    detach(sysop)
    back_to_the_menu(door)
    print("ok: attached before the screen, the console shows it as the caller has it")


def during(sysop, door):
    start = len(door.received)
    door.send(b"1\r")
    # The caller stops reading a quarter of the way in: the door waits on
    # the line with the rest of the screen to send.
    if not door.read_until_count(start + 512 * 1024):
        fail("the screen did not begin")
    sysop.run(W, ATTACH + "; echo \"attach exit $?\"")
    door.expect(d.PAUSE_PROMPT, timeout=60)
    sysop.wait_for(W, "Ctrl-]=Detach", 20)
    t.quiet(door)
    shows_the_callers_screen(sysop, door)
    detach(sysop)
    back_to_the_menu(door)
    print("ok: attached in the middle of the screen, the console shows it as the caller has it")


def after(sysop, door):
    door.send(b"1\r")
    door.expect(d.PAUSE_PROMPT, timeout=60)
    attach(sysop)
    t.quiet(door)
    shows_the_callers_screen(sysop, door)
    detach(sysop)
    back_to_the_menu(door)
    print("ok: attached at the pause after the screen, the console shows it as the caller has it")


def main():
    sysop = t.Sysop("large")
    lines = list(d.DOOR_SYS)
    lines[3] = str(NODE)
    screens = {"MENU": d.screen("THE MENU"), "82": d.screen("OPENING"), "1": large_screen(2 * 1024 * 1024 + 4321)}
    node = d.Node(drop_bytes=d.door_sys_bytes(lines), screens=screens)
    door = d.Door(node, "fd-pty", args=[node.config_path, "/FD", "--node", str(NODE)])
    try:
        door.to_menu()
        t.quiet(door)
        sysop.open(W)
        before(sysop, door)
        during(sysop, door)
        after(sysop, door)
        door.send(b"Q\r")
        door.expect(d.RETURNING)
        if door.wait() != 0:
            fail("the door ended with status %d" % door.exit_code)
        problem = d.written_back_ok(node)
        if problem:
            fail("DOOR.SYS after Q: " + problem)
        if node.error_log():
            fail("an error was logged: %r" % node.error_log())
    except (t.Failure, AssertionError) as failure:
        print("FAIL: %s" % failure)
        print("door stderr: %r" % node.stderr())
        return 1
    finally:
        door.close()
        sysop.stop()
    node.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
