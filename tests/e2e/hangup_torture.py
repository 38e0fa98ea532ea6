#!/usr/bin/env python3
"""Hang-ups at many points of a scripted session of the real door: the caller
reads the door's output up to a byte offset (or waits a while at a prompt or
in a delay) and hangs up there, on each of the three lines in turn; some
points send a bare SIGHUP instead. The points cover the probe, the title
banner, the opening screen, the pause prompts, the menu prompt, a 200 KB
screen file the caller stops reading, the "requires ANSI" delay and the
farewell. Every run must end by itself with exit code 0, DOOR.SYS written
back exactly once and whole, no temporary file left, nothing in the error
log or on stderr.

By default a third of the points run (a quick subset for the test suite);
HINGEWORK_TORTURE=full or --full runs them all (over 100)."""

import os
import select
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

SCREENS = {"MENU": d.screen("THE MENU", 2500), "82": d.screen("OPENING", 20000),
           "1": d.screen("SCREEN ONE", 200000)}

# What the caller answers, in order: (what it waits for, what it types).
ANSI_SCRIPT = [(d.PROBE, d.PROBE_ANSWER), (d.PAUSE_PROMPT, b"\r"), (d.PAUSE_PROMPT, b"\r"),
               (d.MENU_PROMPT, b"1\r"), (d.PAUSE_PROMPT, b"\r"), (d.MENU_PROMPT, b"Q\r")]
# The caller does not answer the probe: after the opening screen the door
# says it needs ANSI, waits 3 s and ends with the farewell.
PLAIN_SCRIPT = [(d.PAUSE_PROMPT, b"\r"), (d.PAUSE_PROMPT, b"\r")]

# Names for where in the session the caller was: the landmark seen last
# (the first of the list where two fall on one place).
LANDMARKS = [(d.PROBE, "probe"), (b"\x1b[2;1f", "title banner"), (b"OPENING", "opening screen"),
             (b"THE MENU", "menu screen"), (d.MENU_PROMPT, "menu prompt"), (b"SCREEN ONE", "screen file"),
             (d.PAUSE_PROMPT, "pause prompt"), (d.NEEDS_ANSI, "requires-ANSI delay"),
             (b"Returning you to the", "requires-ANSI delay"), (d.RETURNING, "end"), (d.FAREWELL, "farewell")]


def phase(received):
    best, name = -1, "start"
    for mark, label in LANDMARKS:
        at = received.rfind(mark)
        if at > best:
            best, name = at, label
    return name


class Point:
    """Where the caller hangs up: once `offset` bytes are read (reading no
    further, so the door may stall), or `wait` seconds after it saw the
    trigger of step `seen` (and did not answer it) or typed the answer of
    step `typed` (and typed nothing more)."""

    def __init__(self, script, transport, offset=None, seen=None, typed=None, wait=0.0, how="close"):
        self.script = script
        self.transport = transport
        self.offset = offset
        self.seen = seen
        self.typed = typed
        self.wait = wait
        self.how = how  # "close" the line, or a bare "sighup"

    def __str__(self):
        if self.offset is not None:
            where = "byte %d" % self.offset
        elif self.seen is not None:
            where = "%.2f s after seeing step %d" % (self.wait, self.seen)
        else:
            where = "%.2f s after typing step %d" % (self.wait, self.typed)
        return "%s %s %s, %s" % ("ansi" if self.script is ANSI_SCRIPT else "plain", self.transport, where, self.how)


def reference_length(script):
    """The bytes a whole session sends when nobody hangs up."""
    node = d.Node(screens=SCREENS)
    door = d.Door(node, "fd-socket")
    try:
        for trigger, reply in script:
            door.expect(trigger, timeout=15)
            door.send(reply)
        door.wait()
        return len(door.received)
    finally:
        door.close()
        node.remove()


def run(point):
    node = d.Node(screens=SCREENS)
    renames = d.Renames(node.dir)
    door = d.Door(node, point.transport)
    try:
        step = 0
        since = None  # when the point's step was seen or typed
        deadline = time.monotonic() + 30 * d.slowness()
        while door.proc.poll() is None:
            now = time.monotonic()
            if now > deadline:
                raise AssertionError("the script never reached its point")
            if point.offset is not None and len(door.received) >= point.offset:
                break
            if since is not None and now - since >= point.wait:
                break
            want = 1 << 16
            if point.offset is not None:
                want = min(want, point.offset - len(door.received))
            ready, _, _ = select.select([door.caller], [], [], 0.005)
            if ready:
                try:
                    data = os.read(door.caller, want)
                except BlockingIOError:
                    data = None
                except OSError:
                    data = b""
                if data == b"":
                    break  # the door is gone already
                if data:
                    door.received += data
            while since is None and step < len(point.script):
                trigger, reply = point.script[step]
                at = door.received.find(trigger, door.mark)
                if at < 0:
                    break
                door.mark = at + len(trigger)
                if point.seen == step:
                    since = time.monotonic()
                    break
                door.send(reply)
                if point.typed == step:
                    since = time.monotonic()
                step += 1
        where = phase(bytes(door.received))
        if point.how == "sighup" and door.proc.poll() is None:
            door.signal(signal.SIGHUP)
            code = wait_without_reading(door)
        else:
            door.hang_up()
            code = door.wait(timeout=15)
        failures = []
        if code != 0:
            failures.append("exit code %r" % code)
        reason = d.written_back_ok(node, renames)
        if reason:
            failures.append(reason)
        if node.error_log():
            failures.append("error log %r" % node.error_log())
        if node.stderr():
            failures.append("stderr %r" % node.stderr()[:300])
        return where, failures
    finally:
        door.close()
        renames.close()
        node.remove()


def wait_without_reading(door):
    # The caller neither reads nor hangs up: SIGHUP alone must end it.
    deadline = time.monotonic() + 15 * d.slowness()
    while door.proc.poll() is None:
        if time.monotonic() > deadline:
            door.proc.kill()
            raise AssertionError("SIGHUP did not end the door")
        time.sleep(0.005)
    return door.proc.returncode


def points(ansi_length, plain_length):
    t = d.TRANSPORTS
    out = []
    # Byte offsets across the whole session: dense through the probe, the
    # title, the opening screen and the menu (the first 24 KB), twenty in
    # the 200 KB screen, dense again through the second menu and the end.
    def spread(first, last, count):
        return [first + (last - first) * k // (count - 1) for k in range(count)]
    offsets = sorted(set([1, 2, 5, 20, 60] + spread(100, 24000, 36) + spread(24000, ansi_length - 3000, 20) +
                         spread(ansi_length - 3000, ansi_length, 12)))
    for i, offset in enumerate(offsets):
        out.append(Point(ANSI_SCRIPT, t[i % 3], offset=offset, how="sighup" if i % 7 == 3 else "close"))
    # Waiting: in the probe's delay, at each prompt unanswered, in the
    # screen file, in the "Returning you to" delay.
    waits = [dict(typed=0, wait=0.3), dict(typed=0, wait=1.5), dict(seen=1, wait=0.3), dict(seen=2, wait=0.0),
             dict(seen=2, wait=1.2), dict(seen=3, wait=0.1), dict(seen=3, wait=1.1), dict(typed=3, wait=0.0),
             dict(typed=3, wait=0.002), dict(seen=4, wait=0.5), dict(seen=5, wait=0.2), dict(typed=5, wait=0.0),
             dict(typed=5, wait=0.5), dict(typed=5, wait=0.95)]
    for i, where in enumerate(waits):
        out.append(Point(ANSI_SCRIPT, t[(i + 1) % 3], how="sighup" if i % 4 == 1 else "close", **where))
    # The plain session: the delay after "requires ANSI", the farewell.
    # Its last bytes are the requires-ANSI text and the farewell.
    for i, offset in enumerate(range(plain_length - 600, plain_length + 1, 30)):
        out.append(Point(PLAIN_SCRIPT, t[i % 3], offset=offset, how="sighup" if i % 5 == 2 else "close"))
    for i, wait in enumerate([0.1, 1.0, 2.0, 2.9, 3.0, 3.05, 3.2]):
        out.append(Point(PLAIN_SCRIPT, t[i % 3], typed=1, wait=wait, how="sighup" if i == 4 else "close"))
    return out


def main():
    full = "--full" in sys.argv or os.environ.get("HINGEWORK_TORTURE") == "full"
    ansi_length = reference_length(ANSI_SCRIPT)
    plain_length = reference_length(PLAIN_SCRIPT)
    every = points(ansi_length, plain_length)
    chosen = every if full else every[::3]
    start = time.monotonic()

    def attempt(point):
        try:
            return run(point)
        except Exception:
            return "?", [traceback.format_exc()]

    results = d.run_parallel([lambda p=p: attempt(p) for p in chosen], workers=10)
    phases = {}
    failed = 0
    for point, (where, failures) in zip(chosen, results):
        phases[where] = phases.get(where, 0) + 1
        if failures:
            failed += 1
            print("FAIL %s (in the %s): %s" % (point, where, "; ".join(failures)))
        elif "-v" in sys.argv:
            print("ok   %s (in the %s)" % (point, where))
    print("hang-up points by where the caller was: " +
          ", ".join("%s %d" % (k, v) for k, v in sorted(phases.items(), key=lambda kv: -kv[1])))
    print("%d of %d hang-up points ended whole (%s mode, %.0f s; session %d and %d bytes)" %
          (len(chosen) - failed, len(chosen), "full" if full else "quick", time.monotonic() - start,
           ansi_length, plain_length))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
