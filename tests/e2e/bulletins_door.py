#!/usr/bin/env python3
"""The example door BULLETINS (examples/bulletins), built on Hingework's
public calls alone, end to end over a pty on /FD: a caller moves the bar
with the arrows in both of their forms, reads a bulletin and scrolls it with
Page Down, End, Home and Down, picks another by its number, goes back with
Esc and Q, and is handed back with DOOR.SYS written back; the caller's
screen, as an ANSI terminal shows it, is checked at each step. Without
bulletins the door says so.
"""

import os
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

HINGEWORK_BIN = os.path.abspath(os.environ["HINGEWORK_BIN"])
# BULLETINS_DOOR: the door built elsewhere, against the installed package.
BIN = os.environ.get("BULLETINS_DOOR") or os.path.join(HINGEWORK_BIN, "examples", "bulletins", "bulletins")
CALLER_SCREEN = os.path.join(HINGEWORK_BIN, "tests", "callerscreen")

NEWS = ["Hardware news"] + ["line %d" % n for n in range(2, 41)]
RULES = b"Rules of the board\n\tNo flaming.\n\x1b[2Jsneaky\n"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def caller_screen(door):
    """The caller's 25 rows of text and of attributes (two hex digits a cell)."""
    out = subprocess.run([CALLER_SCREEN], input=bytes(door.received), stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode("utf-8").split("\n")
    return lines[0:25], lines[25:50]


def attribute(attrs, row, col):
    return int(attrs[row - 1][2 * (col - 1):2 * col], 16)


def with_bulletins(node):
    os.mkdir(os.path.join(node.dir, "bulletins"))
    files = {"01-news.txt": "\r\n".join(NEWS).encode() + b"\r\n", "02-rules.txt": RULES, ".hidden": b"not one\n"}
    for name, data in files.items():
        with open(os.path.join(node.dir, "bulletins", name), "wb") as f:
            f.write(data)


def remove(node):
    bulletins = os.path.join(node.dir, "bulletins")
    if os.path.isdir(bulletins):
        for name in os.listdir(bulletins):
            os.unlink(os.path.join(bulletins, name))
        os.rmdir(bulletins)
    node.remove()


def reading():
    node = d.Node()
    with_bulletins(node)
    door = d.Door(node, "fd-pty", binary=BIN)
    try:
        door.answer_probe()
        door.expect(b"Bulletins of Test BBS")
        door.expect(b"2. Rules of the board")
        rows, attrs = caller_screen(door)
        check(rows[2].startswith("  1. Hardware news") and rows[3].startswith("  2. Rules"), "the list: %r" % rows[2:5])
        check("not one" not in "".join(rows), "a hidden file is listed")
        check(attribute(attrs, 3, 3) == 0x1E and attribute(attrs, 4, 3) == 0x07, "the bar is not on the first")

        door.send(b"\x1bOB")  # Down, as an application-mode keypad sends it
        door.expect(b"2. Rules of the board")
        rows, attrs = caller_screen(door)
        check(attribute(attrs, 3, 3) == 0x07 and attribute(attrs, 4, 3) == 0x1E, "the bar did not move down")
        door.send(b"\x1b[A")
        door.expect(b"1. Hardware news")
        door.send(b"\r")

        door.expect(b"Lines 1-19 of 40")
        rows, _ = caller_screen(door)
        check(rows[0].strip() == "Hardware news" and rows[2].startswith("Hardware news"), "the title: %r" % rows[0:3])
        check(rows[20].startswith("line 19") and rows[21].strip() == "", "the first page ends %r" % rows[20:22])
        for key, lines, first in ((b"\x1b[6~", b"20-38", "line 20"), (b"\x1b[F", b"22-40", "line 22"),
                                  (b"\x1b[1~", b"1-19", "Hardware news"), (b"\x1b[B", b"2-20", "line 2")):
            door.send(key)
            door.expect(b"Lines " + lines + b" of 40")
            rows, _ = caller_screen(door)
            check(rows[2].rstrip() == first, "after %r the page starts %r" % (key, rows[2]))
        door.send(b"q")

        door.expect(b"Bulletins of Test BBS")
        door.send(b"2")
        door.expect(b"Lines 1-3 of 3")
        rows, _ = caller_screen(door)
        # The file's own escape sequence cleared nothing.
        check(rows[3].rstrip() == "        No flaming." and rows[4].rstrip() == "[2Jsneaky", "the rules: %r" % rows[2:5])
        door.send(b"\x1b")  # Esc alone, once the decoder's wait for more is over
        door.expect(b"Bulletins of Test BBS")
        door.send(b"Q")
        check(door.wait() == 0, "exit status %r; stderr %r" % (door.exit_code, node.stderr()))
        reason = d.written_back_ok(node)
        check(reason is None, "write-back: %s" % reason)
    finally:
        door.close()
        remove(node)


def no_bulletins():
    node = d.Node()
    door = d.Door(node, "fd-pty", binary=BIN)
    try:
        door.answer_probe()
        door.expect(b"There are no bulletins today.")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        check(door.wait() == 0, "exit status %r; stderr %r" % (door.exit_code, node.stderr()))
    finally:
        door.close()
        remove(node)


def main():
    failed = 0
    for case in (reading, no_bulletins):
        try:
            case()
            print("ok   %s" % case.__name__)
        except Exception:
            failed += 1
            print("FAIL %s" % case.__name__)
            traceback.print_exc()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
