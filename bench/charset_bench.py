#!/usr/bin/env python3
"""What --charset utf8 costs on the caller's line: the real door as a /FD
session, over a pty and over a Unix socket pair, shows a 1 MiB screen file
(ANSI colour and rows of CP437 blocks, so a UTF-8 caller receives some
2.5 MiB) with the option and without it, the runs interleaved so that
whatever else the machine does weighs on both alike. Prints the median time
from the caller's "1" to the pause prompt for each, and their ratio against
the goal: with utf8 within 3x the time without.

  bench/charset_bench.py [--bin BUILD_DIR] [--runs N] [--line pty|socket|both]
"""

import argparse
import os
import select
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
import doornode as d  # noqa: E402

MIB = 1 << 20
GOAL = 3.0
TRANSPORT = {"pty": "fd-pty", "socket": "fd-socket"}


def screen_time(door):
    """Seconds from "1" Enter to the pause prompt; the caller reads as fast
    as the line gives, and looks for the prompt only in what is new."""
    tail = b""
    received = 0
    start = time.perf_counter()
    door.send(b"1\r")
    deadline = time.monotonic() + 120
    while d.PAUSE_PROMPT not in tail:
        if time.monotonic() > deadline:
            raise RuntimeError("the screen never ended")
        ready, _, _ = select.select([door.caller], [], [], 1.0)
        if not ready:
            continue
        data = os.read(door.caller, 1 << 16)
        if not data:
            raise RuntimeError("the door hung up")
        received += len(data)
        tail = tail[-len(d.PAUSE_PROMPT):] + data
    took = time.perf_counter() - start
    door.received = bytearray()
    door.mark = 0
    door.send(b"\r")
    door.expect(d.MENU_PROMPT)
    return took, received


def measure(line, runs):
    node = d.Node(screens={"MENU": d.screen("THE MENU"), "82": d.screen("OPENING"),
                           "1": d.screen("ONE MEBIBYTE", MIB)})
    doors = {charset: d.Door(node, TRANSPORT[line], args=[node.config_path, "/FD", "--charset", charset])
             for charset in ("cp437", "utf8")}
    times = {charset: [] for charset in doors}
    wire = {}
    try:
        for door in doors.values():
            door.to_menu()
        for _ in range(runs):
            for charset, door in doors.items():
                took, wire[charset] = screen_time(door)
                times[charset].append(took)
        for door in doors.values():
            door.send(b"Q\r")
            door.wait()
    finally:
        for door in doors.values():
            door.close()
    node.remove()
    return {c: statistics.median(t) for c, t in times.items()}, wire


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("HINGEWORK_BIN", os.path.join(HERE, "..", "build")))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--line", choices=["pty", "socket", "both"], default="both")
    args = parser.parse_args()
    os.environ["HINGEWORK_BIN"] = os.path.abspath(args.bin)
    print("door %s; the median of %d runs of the 1 MiB screen" % (d.door_binary(), args.runs))
    all_met = True
    for line in (["pty", "socket"] if args.line == "both" else [args.line]):
        medians, wire = measure(line, args.runs)
        ratio = medians["utf8"] / medians["cp437"]
        met = ratio <= GOAL
        all_met &= met
        print("\n%s line:" % line)
        for charset in ("cp437", "utf8"):
            print("  --charset %-5s %8.1f ms  %5.2f MiB to the caller  %7.1f MiB/s of screen file" %
                  (charset, medians[charset] * 1e3, wire[charset] / MIB, 1 / medians[charset]))
        print("  utf8 / cp437    %8.2f x   goal <= %gx  %s" % (ratio, GOAL, "ok" if met else "MISSED"))
    print("\nall goals met" if all_met else "\nsome goals missed")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
