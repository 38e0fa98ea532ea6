#!/usr/bin/env python3
"""A door author's exceptions and catch-alls, end to end on doors built on
the public calls (tests/tools): an exception out of the flow (its own
std::runtime_error, std::stoi on bad input, std::bad_alloc, an int) is told
as a run-time failure (status 6, one line on standard error, one log line,
the ERROR banner on the console) and the drop file is still written back,
once; and a flow that catches everything and carries on cannot keep the
program from ending when its session ends (the caller handed back, a
hang-up, SIGTERM): it ends at once with the session's status, written back.
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

TOOLS = os.path.join(os.path.abspath(os.environ["HINGEWORK_BIN"]), "tests")


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def start(tool, prompt, transport="fd-pty"):
    node = d.Node()
    door = d.Door(node, transport, binary=os.path.join(TOOLS, tool))
    renames = d.Renames(node.dir)
    door.answer_probe()
    door.expect(prompt)
    return node, door, renames


def finish(node, door, renames, status):
    try:
        check(door.wait() == status, "exit status %r, not %d; stderr %r" % (door.exit_code, status, node.stderr()))
        reason = d.written_back_ok(node, renames)
        check(reason is None, "write-back: %s" % reason)
    finally:
        renames.close()
        door.close()


def thrown(answer, code, message, text):
    node, door, renames = start("throwdoor", b"Fail with: ")
    try:
        door.send(answer.encode() + b"\r")
        finish(node, door, renames, 6)
        line = "THROWDOOR: error: %s (in Line 0): exception: %s\n" % (message, text)
        check(node.stderr().decode() == line, "standard error: %r" % node.stderr())
        log = node.error_log().decode().split("\r\n")
        check(len(log) == 2 and log[0].startswith("Hingework: ERROR #  %d  in Line 0  ON " % code)
              and log[0].endswith(" exception: %s - %s" % (text, message)), "the log: %r" % log)
        check("Aborting" in node.console(), "the console: %r" % node.console())
        check(d.FAREWELL not in door.received, "the caller was bid farewell")
    finally:
        node.remove()


def a_number_is_no_failure():
    node, door, renames = start("throwdoor", b"Fail with: ")
    try:
        door.send(b"42\r")
        door.expect(b"The number is 42")
        finish(node, door, renames, 0)
        check(node.stderr() == b"" and node.error_log() == b"", "a failure was told")
    finally:
        node.remove()


def caught(end, transport):
    node, door, renames = start("catchdoor", b"Say: ", transport)
    try:
        door.send(b"hello\r")
        door.expect(b"You said hello")
        door.expect(b"Say: ")
        if end == "handed back":
            door.send(b"end\r")
        elif end == "hang-up":
            door.hang_up()
        else:
            door.signal(signal.SIGTERM)
        finish(node, door, renames, 0)
        check(b"Caught it" not in door.received, "a call returned into the door after the end")
        check(node.stderr() == b"" and node.error_log() == b"", "a failure was told: %r" % node.stderr())
    finally:
        node.remove()


CASES = [
    (thrown, "runtime", 5, "Illegal Function Call", "the door's own failure"),
    (thrown, "abc", 5, "Illegal Function Call", "stoi"),
    (thrown, "99999999999", 6, "Overflow", "stoi"),
    (thrown, "memory", 7, "Out of Memory", "std::bad_alloc"),
    (thrown, "other", 5, "Illegal Function Call", "of no standard type"),
    (a_number_is_no_failure,),
    (caught, "handed back", "fd-pty"),
    (caught, "hang-up", "fd-pty"),
    (caught, "hang-up", "fd-socket"),
    (caught, "SIGTERM", "fd-pty"),
]

if __name__ == "__main__":
    sys.exit(d.run_cases(CASES, workers=len(CASES)))
