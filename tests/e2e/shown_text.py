#!/usr/bin/env python3
"""Text from a drop file or a BBS file, printed by the real door outside
the console, never brings a control byte along: a caller's name holding an
OSC 52 clipboard write, a clear screen and an OSC window title is shown
with those replaced in --check's output and in --nodes, and a file name
given by PCBOARD.DAT, or by the configuration file, is shown so on
standard error and in the error log. The printable rest stays readable.

Every case has its own node directory; the nodes listed are told apart by
the door's process id, so other doors on the machine do not matter."""

import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
import doornode as d  # noqa: E402

# OSC 52 (the clipboard), ESC [ 2 J (clear the screen), OSC 0 (the title).
HOSTILE = "EVIL\x1b]52;c;ZWNobyBvd25lZA==\x07\x1b[2J\x1b]0;TITLE\x07 DOE"
NODE = 20000 + os.getpid() % 10000


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def controls(data):
    """The control characters in bytes that must be UTF-8: C0 but the line
    ends, DEL, C1; a byte that is no UTF-8 counts as one too."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return [repr(data[e.start:e.end])]
    return [repr(c) for c in text if (ord(c) < 0x20 and c not in "\r\n") or 0x7F <= ord(c) <= 0x9F]


def clean(what, data, *shown):
    found = controls(data)
    check(not found, "%s holds controls %s: %r" % (what, found, data))
    for text in shown:
        check(text in data, "%s lacks %r: %r" % (what, text, data))


def hostile_node():
    lines = list(d.DOOR_SYS)
    lines[9] = HOSTILE
    return d.Node(drop_bytes=d.door_sys_bytes(lines))


def check_shows_the_name(_):
    node = hostile_node()
    try:
        out = subprocess.run([d.door_binary(), node.config_path, "/FD", "--check"], cwd=node.dir,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=30 * d.slowness())
        check(out.returncode in (0, 5), "--check exit status %r: %r" % (out.returncode, out.stdout))
        caller = [line for line in out.stdout.split(b"\n") if line.startswith(b"caller: ")]
        check(len(caller) == 1, "--check names no caller: %r" % out.stdout)
        clean("--check's output", out.stdout, b"caller: EVIL?]52;c;ZWNobyBvd25lZA==??[2J?]0;TITLE? DOE")
        clean("--check's standard error", out.stderr)
        check(node.error_log() == b"", "--check wrote the log: %r" % node.error_log())
    finally:
        node.remove()


def nodes_shows_the_name(_):
    node = hostile_node()
    door = d.Door(node, "fd-socket", args=[node.config_path, "/FD", "--node", str(NODE)])
    try:
        door.answer_probe()
        door.expect(d.PAUSE_PROMPT)
        deadline = time.monotonic() + 20 * d.slowness()
        while True:
            out = subprocess.run([d.door_binary(), "--nodes"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=30 * d.slowness())
            rows = [row for row in out.stdout.split(b"\n") if row.split()[2:3] == [str(door.proc.pid).encode()]]
            if rows or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        check(len(rows) == 1, "--nodes does not list the session: %r %r" % (out.stdout, out.stderr))
        clean("--nodes' line", rows[0], b"EVIL?]52;c;")
        clean("--nodes' standard error", out.stderr)
        door.send(b"\r")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        door.expect(d.MENU_PROMPT)
        door.send(b"Q\r")
        check(door.wait() == 0, "exit status %r" % door.exit_code)
    finally:
        door.close()
        node.remove()


def pcboard_sys():
    """A remote caller on node 7, COM1, 55 minutes left, user record 2."""
    b = bytearray(b" " * 128)

    def put(offset, data):
        b[offset:offset + len(data)] = data

    put(0, b"-1"), put(2, b" 0"), put(4, b"-1"), put(6, b" 0"), put(9, b"-1"), put(11, b"Y"), put(12, b"A")
    put(13, b"38400"), put(18, b"14400"), put(23, struct.pack("<H", 2)), put(25, b"JOHN".ljust(15))
    now = time.localtime()
    put(52, struct.pack("<H", now.tm_hour * 60 + now.tm_min)), put(56, b"%02d:%02d" % (now.tm_hour, now.tm_min))
    put(61, struct.pack("<H", 60)), put(63, struct.pack("<H", 100)), put(65, b"\x03")
    put(84, b" JOHN DOE".ljust(25)), put(109, struct.pack("<H", 55)), put(111, b"\x07"), put(125, b"1")
    return bytes(b)


def a_file_a_bbs_file_names(_):
    """PCBOARD.DAT names the user file; it is not there: a drop-file
    failure whose standard-error line and log line name it."""
    node = d.Node(drop_name="PCBOARD.SYS", drop_bytes=pcboard_sys())
    try:
        source = os.path.join(os.environ["HINGEWORK_SRC"], "tests", "fixtures", "dropfiles", "pcboard", "PCBOARD.DAT")
        with open(source, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[28] = b"USERS\x1b]0;TITLE\x07\x1b[2J"
        with open(os.path.join(node.dir, "PCBOARD.DAT"), "wb") as f:
            f.write(b"\r\n".join(lines))
        door = d.Door(node, "fd-socket")
        try:
            code = door.wait(timeout=30)
        finally:
            door.close()
        check(code == 4, "exit status %r; stderr %r" % (code, node.stderr()))
        err = node.stderr()
        check(err.count(b"\n") == 1, "stderr %r" % err)
        clean("standard error", err, b"USERS?]0;TITLE??[2J")
        clean("HINGWK.ERR", node.error_log(), b"USERS?]0;TITLE??[2J - File not found\r\n")
    finally:
        node.remove()


def a_drop_file_the_configuration_names(_):
    """The configuration's first line (taken in capitals, shown as written)
    names a drop file of no format."""
    node = d.Node()
    try:
        with open(node.config_path, "wb") as f:
            f.write(b"%s/DOOR\x1b[2J\x1b]52;c;eA==\x07.TXT\r\nTest BBS\r\nSam\r\nSysop\r\n" % node.dir.encode())
        door = d.Door(node, "fd-socket")
        try:
            code = door.wait(timeout=30)
        finally:
            door.close()
        check(code == 3, "exit status %r; stderr %r" % (code, node.stderr()))
        clean("standard error", node.stderr(), b"DOOR?[2J?]52;c;eA==?.TXT")
        clean("HINGWK.ERR", node.error_log(),
              b"DOOR?[2J?]52;c;eA==?.TXT - Bad file name: the drop file's name matches no format\r\n")
    finally:
        node.remove()


CASES = [check_shows_the_name, nodes_shows_the_name, a_file_a_bbs_file_names, a_drop_file_the_configuration_names]


def main():
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [(c, None) for c in CASES if only in c.__name__]
    return d.run_cases(cases, workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
