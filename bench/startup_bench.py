#!/usr/bin/env python3
"""Start-up as the caller lives it: the time from the caller's answer to the
ANSI probe to the title banner (the goal: under 50 ms), and the same start
with a terminal that never answers (two probes of two seconds, about 4 s).
The door runs on /FD over a socket pair in a node directory of its own.

    python3 bench/startup_bench.py --bin build [--runs 20]
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "lib"))

BANNER = b"Compiled 02/25/94"


def one_start(d, answer):
    node = d.Node()
    door = d.Door(node, "fd-socket")
    try:
        started = time.monotonic()
        door.expect(d.PROBE, timeout=10)
        probed = time.monotonic()
        if answer:
            door.send(d.PROBE_ANSWER)
        answered = time.monotonic()
        door.expect(BANNER, timeout=15)
        banner = time.monotonic()
        door.send(b"\r")
        return probed - started, banner - answered
    finally:
        door.close()
        node.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build")
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    os.environ["HINGEWORK_BIN"] = os.path.abspath(args.bin)
    import doornode as d

    answered = [one_start(d, True) for _ in range(args.runs)]
    to_probe = [a for a, _ in answered]
    to_banner = [b for _, b in answered]
    silent = one_start(d, False)[1]
    print("start to the probe:            median %6.1f ms" % (statistics.median(to_probe) * 1000))
    print("probe answered to the banner:  median %6.2f ms, worst %6.2f ms (goal: under 50 ms)"
          % (statistics.median(to_banner) * 1000, max(to_banner) * 1000))
    print("a silent terminal to the banner:       %6.2f s (two probes of two seconds)" % silent)
    return 0 if statistics.median(to_banner) < 0.050 else 1


if __name__ == "__main__":
    sys.exit(main())
