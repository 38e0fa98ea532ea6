#!/usr/bin/env python3
"""Callers on UTF-8 terminals (--charset utf8), over /FD on a pty and on a
socket pair, with the example screens and one screen of every byte: each
screen arrives as exactly the UTF-8 of its CP437 bytes, checked against
Python's cp437 codec plus the PC pictures of the C0 bytes (written out here),
its escape sequences unchanged, and nothing the door sends all session is
anything but UTF-8. The caller's typing: an "é" before "1" and Enter leaves
only "1" echoed; a character split over two writes is taken whole (the
house, U+2302, is the PC's DEL and rubs out a digit); bytes that are no
UTF-8 are dropped. With --charset cp437 the screens arrive byte for byte."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

# The C0 bytes CP437 art uses as pictures, and 127; the codec keeps them as
# controls. NUL, BEL, BS, TAB, LF, VT, FF, CR, Ctrl-Z and ESC stay controls.
C0_PICTURES = dict(zip(
    list(range(0x01, 0x07)) + list(range(0x0E, 0x1A)) + list(range(0x1C, 0x20)) + [0x7F],
    "☺☻♥♦♣♠" "♫☼►◄↕‼¶§▬↨↑↓" "∟↔▲▼" "⌂"))
assert len(C0_PICTURES) == 23


def as_utf8(cp437):
    return "".join(C0_PICTURES.get(b) or bytes([b]).decode("cp437") for b in cp437).encode("utf-8")


CSI = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]")
QUIET = 0.4  # long enough for an echo to have come back


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def example_node():
    src = os.environ["HINGEWORK_SRC"]
    screens = {}
    for name in os.listdir(os.path.join(src, "screens")):
        if name in ("MENU", "82") or name.isdigit():
            with open(os.path.join(src, "screens", name), "rb") as f:
                screens[name] = f.read()
    check(all(str(n) in screens for n in range(1, 9)), "the example screens 1 to 8 are not all there")
    # Every byte, the C0 pictures among them, which the example art lacks.
    screens["9"] = b"\x1b[0m" + bytes(range(256)) + b"\x1b[0m\r\n"
    return d.Node(screens=screens)


def quiet_since(door, mark):
    """What arrived after `mark` within a short wait."""
    deadline = time.monotonic() + QUIET * d.slowness()
    while time.monotonic() < deadline and door.pump(0.05):
        pass
    return bytes(door.received[mark:])


def view(door, node, name, charset):
    """Picks a screen at the menu; checks it arrived as the charset says."""
    start = len(door.received)
    door.send(name.encode() + b"\r")
    end = door.expect(d.PAUSE_PROMPT)
    got = bytes(door.received[start:end])
    want = as_utf8(node.screens[name]) if charset == "utf8" else node.screens[name]
    check(want in got, "screen %s is not %s its bytes: got %r" % (name, "the UTF-8 of" if charset == "utf8"
                                                                 else "exactly", got[:300]))
    check(CSI.findall(want) == CSI.findall(node.screens[name]), "screen %s's escape sequences changed" % name)
    door.send(b"\r")
    door.expect(d.MENU_PROMPT)


def screens_arrive(transport, charset):
    node = example_node()
    door = d.Door(node, transport, args=[node.config_path, "/FD", "--charset", charset])
    try:
        door.to_menu()
        for name in ("82", "MENU"):
            want = as_utf8(node.screens[name]) if charset == "utf8" else node.screens[name]
            check(want in door.received, "screen %s as %s" % (name, charset))
        for name in sorted((n for n in node.screens if n.isdigit() and n != "82"), key=int):
            view(door, node, name, charset)
        door.send(b"Q\r")
        door.expect(d.RETURNING)
        check(door.wait() == 0, "exit code %r" % door.exit_code)
        if charset == "utf8":
            try:
                bytes(door.received).decode("utf-8")
            except UnicodeDecodeError as e:
                raise AssertionError("the door sent a byte that is no UTF-8: %s" % e)
        check(d.written_back_ok(node) is None, "write-back: %s" % d.written_back_ok(node))
        check(node.error_log() == b"" and node.stderr() == b"", "errors: %r %r" % (node.error_log(), node.stderr()))
    finally:
        door.close()
    node.remove()


def typing(transport, _charset):
    node = example_node()
    door = d.Door(node, transport, args=[node.config_path, "/FD", "--charset", "utf8"])
    try:
        door.to_menu()

        def pick(pieces, echo):
            """Types `pieces` (one write each, a pause between), then Enter:
            only `echo` comes back before Enter (the cursor placed and the
            colours set around it), and screen 1 follows."""
            mark = len(door.received)
            for piece in pieces:
                door.send(piece)
                time.sleep(0.15)
            got = CSI.sub(b"", quiet_since(door, mark))
            check(got == echo, "typed %r, the caller saw %r, not %r" % (pieces, got, echo))
            door.send(b"\r")
            end = door.expect(d.PAUSE_PROMPT)
            check(as_utf8(node.screens["1"]) in door.received[mark:end],
                  "typed %r and Enter, but no screen 1: %r" % (pieces, bytes(door.received[mark:end])[:200]))
            door.send(b"\r")
            door.expect(d.MENU_PROMPT)

        pick(["é".encode(), b"1"], b"1")
        # The house is 0x7F, a rub-out: only whole, from two writes, does it
        # take the 2 away. An é split the same way adds nothing.
        pick([b"1", b"2", b"\xe2", b"\x8c\x82", b"\xc3", b"\xa9"], b"12\b \b")
        # 0xFF is never UTF-8; C0 B2 is the overlong form of "2".
        pick([b"\xff1\xc0\xb2\x80"], b"1")
        door.send(b"Q\r")
        door.expect(d.RETURNING)
        check(door.wait() == 0, "exit code %r" % door.exit_code)
        check(d.written_back_ok(node) is None, "write-back: %s" % d.written_back_ok(node))
        check(node.error_log() == b"", "error log: %r" % node.error_log())
    finally:
        door.close()
    node.remove()


CASES = [(screens_arrive, "utf8"), (screens_arrive, "cp437"), (typing, "utf8")]


def main():
    cases = [(case, transport, charset) for case, charset in CASES for transport in ("fd-pty", "fd-socket")]
    return d.run_cases(cases, workers=6)


if __name__ == "__main__":
    sys.exit(main())
