"""The door's limits to the second, on a pty and a socket pair at once: the
menu's 160-second limit (the menu is drawn again once more than 160 seconds
have passed since its prompt) and the 300-second inactivity limit at the
pause prompt (the timeout message once more than 300 seconds have passed).
Idle time counts in whole seconds from the second the input began, so each
comes in the second after the limit: more than 160 s and at most 161 s, more
than 300 s and at most 301 s, with a little slack for the line. Also shows
the wake-ups a second while the door waits that long."""

import threading
import time

import line_rig as rig
from line_rig import d

# The longest a caller may see a limit late: the door's pass, the line.
SLACK_S = 0.25
CLEAR = b"\x1b[2J"
TIMEOUT_TEXT = b"Keyboard timeout after 5.0 minutes"


def one_line(line, out):
    node = d.Node()
    with open(node.stderr_path, "ab") as stderr:
        r = rig.Run([d.door_binary(), node.config_path, "/FD"], line, node.dir, stderr=stderr)
    try:
        prompt_at = rig.to_menu(r, True)
        wakes = r.wakes()
        redrawn_at = r.expect(CLEAR, timeout=200)
        out["menu limit"] = redrawn_at - prompt_at
        r.expect(d.MENU_PROMPT)
        r.send(b"1\r")
        paused_at = r.expect(d.PAUSE_PROMPT)
        wakes_paused = r.wakes()
        timed_out_at = r.expect(TIMEOUT_TEXT, timeout=320)
        out["inactivity limit"] = timed_out_at - paused_at
        out["wake-ups/s while waiting"] = (r.wakes() - wakes) / (time.monotonic() - prompt_at)
        out["  at the pause"] = (r.wakes() - wakes_paused) / (time.monotonic() - paused_at)
        r.proc.wait(timeout=30)
        out["exit status"] = r.proc.returncode
        out["drop file"] = d.written_back_ok(node, minutes=range(0, 61)) or "written back whole"
        out["logged"] = node.error_log() + node.stderr()
    except Exception as failure:  # reported with the figures
        out["failure"] = repr(failure)
    finally:
        r.kill()
        node.remove()


def run(args):
    lines = ["pty", "socket"] if args.line == "both" else [args.line]
    results = {line: {} for line in lines}
    threads = [threading.Thread(target=one_line, args=(line, results[line])) for line in lines]
    print("the menu limit and the inactivity limit on %s (about 8 minutes)" % " and ".join(lines))
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    all_met = True
    for line in lines:
        out = results[line]
        print("\n%s line:" % line)
        if "failure" in out:
            print("  failed: %s" % out["failure"])
            all_met = False
            continue
        for key, low, high in (("menu limit", 160, 161), ("inactivity limit", 300, 301)):
            ok = low < out[key] <= high + SLACK_S
            all_met &= ok
            print("  %-28s %9.3f s  in (%d, %d] s %s" % (key, out[key], low, high, "ok" if ok else "MISSED"))
        for key in ("wake-ups/s while waiting", "  at the pause"):
            print("  %-28s %9.3f" % (key, out[key]))
        clean = out["exit status"] == 0 and out["drop file"] == "written back whole" and not out["logged"]
        all_met &= clean
        print("  %-28s exit %r, %s, %s" % ("the end", out["exit status"], out["drop file"],
                                          "nothing logged" if not out["logged"] else out["logged"][:200]))
    return all_met
