#!/usr/bin/env python3
"""The sysop takes a PCBoard caller's security level past what the user
record's byte holds, end to end: Right from 250 to 262, then Q; and Left
from 3 to -2, then Q. The session ends as usual, nothing is logged, the
user record holds the nearest level it can (255, 0), PCBOARD.SYS goes back
with the minutes, and the status line showed the level the sysop set.

The door runs under tmux (the sysop's terminal) on COM1, the slave of a pty
whose master this script holds as the caller (see sysop_tmux.py)."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sysop_tmux as s  # noqa: E402


def session(start_level, key, presses):
    work = tempfile.mkdtemp()
    sysop = s.Sysop(work)
    caller = s.Caller()
    try:
        node = s.make_node(work)
        users = os.path.join(work, "bbs", "main", "USERS")
        with open(users, "r+b") as f:
            f.seek(400 + 107)
            f.write(bytes([start_level]))
        env = {"HINGEWORK_COM1": caller.path, "HINGEWORK_DRIVE_C": work, "LC_ALL": "C.UTF-8"}
        exports = " ".join("%s='%s'" % kv for kv in env.items())
        sysop.start("cd '%s' && env %s '%s' '%s'; echo \"door exit $?\"; sleep 60"
                    % (node, exports, s.DOOR, os.path.join(node, "zentharo.cfg")))
        caller.wait_for("Continue", timeout=15)
        caller.send(b"\r")
        caller.wait_for("OPENING SCREEN")
        caller.wait_quiet(0.3)
        caller.send(b"\r")
        caller.wait_for("to Quit")
        s.wait_until("the level on the status line", lambda: sysop.level() == start_level)
        for _ in range(presses):
            sysop.raw(s.KEY_SEQUENCES[key][0])
        want = start_level + presses if key == "Right" else start_level - presses
        s.wait_until("the level %d on the status line" % want, lambda: sysop.level() == want)
        mark = caller.mark()
        caller.send(b"Q\r")
        caller.wait_for("Returning you to", mark)
        sysop.wait_for("door exit 0", timeout=15)
        with open(users, "rb") as f:
            record = f.read()[400:800]
        stored = max(0, min(255, want))
        if record[107] != stored:
            s.fail("the user record holds level %d, not %d" % (record[107], stored))
        if os.path.exists(os.path.join(node, "HINGWK.ERR")):
            s.fail("an error was logged: " + open(os.path.join(node, "HINGWK.ERR")).read())
        with open(os.path.join(node, "PCBOARD.SYS"), "rb") as f:
            minutes = int.from_bytes(f.read()[109:111], "little")
        if not 50 <= minutes <= 55:
            s.fail("PCBOARD.SYS went back with %d minutes" % minutes)
        print("ok: %s from %d to %d, stored as %d" % (key, start_level, want, stored))
    except s.Failure:
        print("--- sysop's terminal ---")
        print("\n".join(sysop.pane()))
        raise
    finally:
        sysop.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    try:
        session(250, "Right", 12)
        session(3, "Left", 5)
    except s.Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
