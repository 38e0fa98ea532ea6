#!/usr/bin/env python3
"""The example door ONELINERS (examples/oneliners), built on Hingework's
public calls alone, end to end over a pty on /FD: a caller reads the wall,
adds a line, and is handed back with DOOR.SYS written back; then two nodes
sharing the wall add their lines at the same time and both lines are there.
"""

import os
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

# ONELINERS_DOOR: the door built elsewhere, against the installed package.
BIN = os.environ.get("ONELINERS_DOOR") or os.path.join(
    os.path.abspath(os.environ["HINGEWORK_BIN"]), "examples", "oneliners", "oneliners")


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def add_line(door, line):
    door.answer_probe()
    door.expect(b"The Oneliner Wall")
    door.expect(b"Write on the wall?")
    door.send(b"y")
    door.expect(b"> ")
    door.send(line.encode() + b"\r")
    door.expect(b"JOHN DOE: " + line.encode())
    door.expect(d.PAUSE_PROMPT)
    door.send(b"\r")
    door.expect(d.FAREWELL)
    return door.wait()


def one_caller():
    node = d.Node()
    door = d.Door(node, "fd-pty", binary=BIN)
    try:
        renames = d.Renames(node.dir)
        check(add_line(door, "Hello, wall!") == 0, "exit status %r; stderr %r" % (door.exit_code, node.stderr()))
        with open(os.path.join(node.dir, "ONELINERS.TXT")) as f:
            check(f.read() == "JOHN DOE: Hello, wall!\n", "the wall holds something else")
        reason = d.written_back_ok(node, renames)
        check(reason is None, "write-back: %s" % reason)
        renames.close()
    finally:
        door.close()
        node.remove()


def two_nodes_at_once():
    """Two nodes run the door in one directory: one wall, both lines on it."""
    first = d.Node()
    second = d.Node()
    # The second node's configuration and drop file, in the first's
    # directory, so both doors share its ONELINERS.TXT.
    node2 = os.path.join(first.dir, "node2")
    os.mkdir(node2)
    os.rename(second.drop_path, os.path.join(node2, "DOOR.SYS"))
    doors = [d.Door(first, "fd-pty", binary=BIN),
             d.Door(first, "fd-pty", args=[first.config_path, "/FD", "--drop-file", os.path.join(node2, "DOOR.SYS")],
                    binary=BIN)]
    try:
        results = d.run_parallel([lambda: add_line(doors[0], "from node one"),
                                  lambda: add_line(doors[1], "from node two")], workers=2)
        for result in results:
            check(result == 0, "a door ended with %r" % (result,))
        with open(os.path.join(first.dir, "ONELINERS.TXT")) as f:
            lines = sorted(f.read().splitlines())
        check(lines == ["JOHN DOE: from node one", "JOHN DOE: from node two"], "the wall: %r" % lines)
    finally:
        for door in doors:
            door.close()
        for name in os.listdir(node2):
            os.unlink(os.path.join(node2, name))
        os.rmdir(node2)
        first.remove()
        second.remove()


def main():
    failed = 0
    for case in (one_caller, two_nodes_at_once):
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
