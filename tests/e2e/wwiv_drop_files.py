#!/usr/bin/env python3
"""The real door on the drop files WWIV 5.9 really writes (LF-only DOOR.SYS,
CR LF DORINFO1.DEF, CALLINFO.BBS with mixed line ends and 0 for its logon
time), started as WWIV's STDIO mode starts it: /FD on a pty. The caller
goes to the menu and quits; the file comes back byte for byte, line ends
included, but for the lines the session changed: the time left (when a
minute passed) and CALLINFO.BBS's minutes used, counted from the door's
start and not from midnight."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "dropfiles", "wwiv")


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def lines_with_ends(data):
    return data.splitlines(keepends=True)


def session(name, changed):
    """`changed`: line number -> the texts it may come back with."""
    with open(os.path.join(FIXTURES, name), "rb") as f:
        written = f.read()
    node = d.Node(drop_name=name, drop_bytes=written)
    door = d.Door(node, "fd-pty")
    try:
        door.to_menu()
        door.send(b"Q\r")
        code = door.wait()
        check(code == 0, "exit status %r; stderr %r" % (code, node.stderr()))
        back = lines_with_ends(node.drop())
        was = lines_with_ends(written)
        check(len(back) == len(was), "%d lines back of %d" % (len(back), len(was)))
        for n, (got, had) in enumerate(zip(back, was), start=1):
            end = had[len(had.rstrip(b"\r\n")):]
            if n in changed:
                check(got.endswith(end) and got[:len(got) - len(end)] in changed[n],
                      "line %d is %r" % (n, got))
            else:
                check(got == had, "line %d is %r, was %r" % (n, got, had))
    finally:
        door.close()
        node.remove()


def door_sys(_):
    session("door.sys", {19: (b"239", b"238")})


def callinfo_bbs(_):
    session("callinfo.bbs", {5: (b"239", b"238"), 9: (b"0", b"1")})


def dorinfo_def(_):
    session("dorinfo1.def", {12: (b"239", b" 238")})


CASES = [door_sys, callinfo_bbs, dorinfo_def]


def main():
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [c for c in CASES if only in c.__name__]
    return d.run_cases([(c, None) for c in cases], workers=len(cases))


if __name__ == "__main__":
    sys.exit(main())
