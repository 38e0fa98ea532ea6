#!/usr/bin/env python3
"""The real door started the ways today's Linux BBSes start doors, each as
its BBS does it: a stdio door with DOOR32.SYS 0/-1 and /FD on a pty; a
socket door with DOOR32.SYS 2/<fd> on a descriptor above 2 and fd 0 and 1
on /dev/null; door32.sys in lower case saying 2/0 with the pty on fd 0 and
no /FD; a raw telnet socket with --telnet; one configuration for two nodes
by --drop-file and --node; DORINFO12.DEF and a CALLINFO.BBS naming port
"1". Each reaches the menu, echoes, shows a screen byte for byte and ends
on Q with status 0, the status lines showing the node and the caller; the
caller's sysop-key sequences trigger nothing. Then every way start-up fails,
for its status, its one line on standard error and its log line, and
--help and --version."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

# What terminals send for the sysop keys; F5 (a shell) first.
SYSOP_KEYS = [b"\x1b[15~", b"\x1b[[E", b"\x1b[21~", b"\x1b[19~", b"\x1b[20~", b"\x1b[A", b"\x1b[B", b"\x1b[C",
              b"\x1b[D", b"\x1b[H", b"\x1bOR", b"\x1bOS", b"\x1b[18~", b"\x1bx", b"\x1bn", b"\x1b"]
SYSOP_ONLY = [b"Sysop CHAT", b"exited to DOS", b"I'm back", b"Thank you for using"]


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def door32(line_type, handle, node=1, name="JOHN DOE", emulation=1, minutes=60):
    lines = [str(line_type), str(handle), "38400", "Test BBS 1.0", "17", name, "JD", "100", str(minutes),
             str(emulation), str(node)]
    return "".join(line + "\r\n" for line in lines).encode()


def screens_with_ff():
    """Screen 1 holds 0xFF bytes, which telnet must double."""
    return {"MENU": d.screen("THE MENU"), "82": d.screen("OPENING"),
            "1": d.screen("SCREEN ONE") + b"\xff\xdb\xff\xff art \xff\r\n"}


def serve(door, node, telnet=False, probe_answer=d.PROBE_ANSWER):
    """Menu, keys that are the sysop's, an echo, screen 1 byte for byte, Q."""
    enter = b"\r\0" if telnet else b"\r"
    door.expect(d.PROBE)
    door.send(probe_answer)
    door.expect(d.PAUSE_PROMPT)
    door.send(enter)
    door.expect(d.PAUSE_PROMPT)
    door.send(enter)
    door.expect(d.MENU_PROMPT)
    mark = len(door.received)
    for keys in SYSOP_KEYS:
        door.send(keys)
        time.sleep(0.02)
    door.send(b"\x7f" * 20)  # rub out the '[' and letters the sequences typed
    time.sleep(0.3)
    door.pump(0.3)
    for text in SYSOP_ONLY:
        check(text not in door.received[mark:], "a caller's key sequence reached a sysop function: %r" % text)
    check(b"HOME=Help" not in door.received, "the caller got the sysop's status lines")
    door.send(enter)
    door.expect(d.MENU_PROMPT)
    door.send(b"1")
    door.expect(b"1\x1b[0m")  # echoed
    door.send(enter)
    shown = node.screens["1"][:-1]  # the viewer never sends the last byte
    if telnet:
        shown = shown.replace(b"\xff", b"\xff\xff")
    door.expect(shown)
    door.expect(d.PAUSE_PROMPT)
    door.send(enter)
    door.expect(d.MENU_PROMPT)
    door.send(b"Q" + enter)
    code = door.wait()
    check(code == 0, "exit status %r; stderr %r" % (code, node.stderr()))


def status_rows(node):
    rows = node.console().split("\n")
    return rows[23] if len(rows) > 23 else ""


def expect_status(node, node_number, name):
    row = status_rows(node)
    check(row.startswith(("%-2d" % node_number)[:2]) and name in row, "status line: %r" % row)


def synchronet_stdio(_):
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(0, -1, node=3))
    door = d.Door(node, "fd-pty")
    try:
        serve(door, node)
        expect_status(node, 3, "JOHN DOE")
        check(node.drop() == node.drop_bytes, "DOOR32.SYS was rewritten")
    finally:
        door.close()
        node.remove()


def synchronet_socket(_):
    pair = d.Door.handle_pair()
    check(pair[1] > 2, "the handle is above 2")
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(2, pair[1], node=4))
    door = d.Door(node, "handle-socket", args=[node.config_path], door_fd=pair)
    try:
        serve(door, node)
        expect_status(node, 4, "JOHN DOE")
        check(node.drop() == node.drop_bytes, "DOOR32.SYS was rewritten")
    finally:
        door.close()
        node.remove()


def mystic(_):
    node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, 0, node=2, name="Jane Roe"))
    door = d.Door(node, "fd-pty", args=[node.config_path])
    try:
        serve(door, node)
        expect_status(node, 2, "Jane Roe")
        check(node.drop() == node.drop_bytes, "door32.sys was rewritten")
        check(door.line_modes()[3] & 0o2, "the pty was left raw")  # ICANON back on
    finally:
        door.close()
        node.remove()


def raw_telnet(_):
    pair = d.Door.handle_pair()
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(2, pair[1], node=5), screens=screens_with_ff())
    door = d.Door(node, "handle-socket", args=[node.config_path, "--telnet"], door_fd=pair)
    try:
        # What a telnet client says first: its options, and its terminal type.
        door.send(b"\xff\xfb\x18\xff\xfb\x1f\xff\xfd\x01\xff\xfa\x18\x00ANSI\xff\xf0\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0")
        serve(door, node, telnet=True, probe_answer=b"\xff\xf1" + d.PROBE_ANSWER)
        expect_status(node, 5, "JOHN DOE")
        check(b"\xff\xfb" not in door.received and b"\xff\xfd" not in door.received,
              "the door negotiated: %r" % door.received[:80])
    finally:
        door.close()
        node.remove()


def two_nodes_one_configuration(_):
    shared = d.Node(config=False)
    with open(shared.config_path, "wb") as f:
        f.write(b"/nowhere/DOOR.SYS\r\nTest BBS\r\nSam\r\nSysop\r\n")
    nodes = []
    doors = []
    try:
        for number in (5, 6):
            node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, -1, node=1, name="CALLER %d" % number))
            nodes.append(node)
            doors.append(d.Door(node, "fd-socket", args=[shared.config_path, "/FD", "--drop-file",
                                                         node.drop_path, "--node", str(number)]))
        for number, node, door in zip((5, 6), nodes, doors):
            serve(door, node)
            expect_status(node, number, "CALLER %d" % number)
    finally:
        for door in doors:
            door.close()
        for node in nodes:
            node.remove()
        shared.remove()


def dorinfo_node_12(_):
    lines = ["The Board", "Sam", "Sysop", "COM1", "19200 BAUD,N,8,1", "0", "JOHN", "DOE", "SPRINGFIELD", "1",
             "100", "60"]
    node = d.Node(drop_name="DORINFO12.DEF", drop_bytes="".join(x + "\r\n" for x in lines).encode())
    door = d.Door(node, "fd-pty")
    try:
        serve(door, node)
        expect_status(node, 12, "JOHN DOE")
    finally:
        door.close()
        node.remove()


def callinfo_port_1(_):
    lines = [""] * 36
    lines[0], lines[1], lines[3], lines[4], lines[5] = "JOHN DOE", "3", "100", "60", "COLOR"
    lines[28], lines[34] = "1", "2"  # the port as WWIV writes it; node 2
    node = d.Node(drop_name="CALLINFO.BBS", drop_bytes="".join(x + "\r\n" for x in lines).encode())
    door = d.Door(node, "fd-pty")
    try:
        serve(door, node)
        expect_status(node, 2, "JOHN DOE")
    finally:
        door.close()
        node.remove()


def failures(_):
    """Each start-up failure: its status, one line on standard error, one
    log line naming what is concerned."""
    def run(node, args, transport="fd-socket", door_fd=None):
        door = d.Door(node, transport, args=args, door_fd=door_fd)
        try:
            return door.wait(timeout=20)
        finally:
            door.close()

    cases = []
    node = d.Node(config=False)
    cases.append(("missing configuration", node, [os.path.join(node.dir, "nosuch.cfg"), "/FD"], 3, b"nosuch.cfg"))
    node = d.Node(drop_name="DOOR.TXT")
    cases.append(("a drop file of no format", node, [node.config_path, "/FD"], 3, b"DOOR.TXT"))
    node = d.Node()
    cases.append(("an unknown option", node, [node.config_path, "/FD", "--frobnicate"], 2, b"--frobnicate"))
    node = d.Node()
    os.unlink(node.drop_path)
    cases.append(("a missing drop file", node, [node.config_path, "/FD"], 4, b"DOOR.SYS"))
    try:
        for what, node, args, status, named in cases:
            code = run(node, args)
            check(code == status, "%s: exit status %r" % (what, code))
            err = node.stderr()
            check(err.count(b"\n") == 1 and named in err, "%s: stderr %r" % (what, err))
            log = node.error_log()
            check(log.startswith(b"Hingework: ERROR #") and log.count(b"\r\n") == 1 and named in log,
                  "%s: HINGWK.ERR %r" % (what, log))
        # A DOOR32.SYS handle that is not open: fd 9 is closed in the door.
        node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(2, 9))
        cases.append(("", node, [], 0, b""))
        code = run(node, [node.config_path])
        check(code == 5, "handle not open: exit status %r" % code)
        err = node.stderr()
        check(err.count(b"\n") == 1 and b"handle 9" in err and b"not open" in err, "handle not open: %r" % err)
        check(node.error_log().rstrip().endswith(b" handle 9 - Bad File Number: DOOR32.SYS names handle 9, which is not"
                                                 b" open"), "handle not open: %r" % node.error_log())
    finally:
        for case in cases:
            case[1].remove()


def help_and_version(_):
    out = subprocess.run([d.door_binary(), "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
    check(out.returncode == 0 and out.stderr == b"", "--help: %r %r" % (out.returncode, out.stderr))
    for text in (b"--drop-file", b"--node", b"--telnet", b"/FD", b"LOCAL", b"HINGEWORK_COM", b"Exit status"):
        check(text in out.stdout, "--help lacks %r" % text)
    out = subprocess.run([d.door_binary(), "--version"], stdout=subprocess.PIPE, timeout=10)
    check(out.returncode == 0 and out.stdout == b"ZENTHARO 1.7 (the door and its package)\n"
          b"Hingework 1.0 (the door framework it is built on)\n", "--version: %r" % out.stdout)


CASES = [synchronet_stdio, synchronet_socket, mystic, raw_telnet, two_nodes_one_configuration, dorinfo_node_12,
         callinfo_port_1, failures, help_and_version]


def main():
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [c for c in CASES if only in c.__name__]
    return d.run_cases([(c, None) for c in cases], workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
