#!/usr/bin/env python3
"""A node's console under attack by another local user: the real door as a
/FD session idles at the menu while processes of another user (nobody)
connect to its console in a loop, as fast as they can, at its socket's path
and at the names it had in the abstract namespace. Meanwhile the sysop (root)
attaches again and again: each attach is timed from starting `zentharo
--attach` on a terminal to the door's screen on it, then Ctrl-] detaches.
The same is measured without the flood. Prints, for both, the slowest and the
median attach against the goal of 2 s, and the door's CPU time as a share
of one core against the goal of a tenth; and how many of the flood's
connects got through.

  sudo bench/console_flood_bench.py [--bin BUILD_DIR] [--flooders N] [--attaches N] [--seconds S]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
import consoles as c  # noqa: E402
import doornode as d  # noqa: E402

ATTACH_GOAL_S = 2.0
CPU_GOAL = 0.10
NODE = 77

FLOODER = r"""
import socket, sys, time
until = time.monotonic() + float(sys.argv[1])
targets = [sys.argv[2]] + ["\0hingework/0/node/%s/%d" % (sys.argv[3], i) for i in range(100)]
made = refused = 0
held = []
while time.monotonic() < until:
    for name in targets:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(name)
            made += 1
            held.append(s)
            if len(held) > 500:
                held.pop(0).close()
        except OSError:
            refused += 1
            s.close()
print(made, refused)
"""


def cpu_seconds(pid):
    """The time a process has run on a CPU, in seconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def timed_attach():
    """Seconds from starting the attach command to the session on its terminal."""
    start = time.perf_counter()
    sysop = c.PtyAttach(["--attach", str(NODE)])
    try:
        sysop.expect(b"HOME=Help", timeout=30)
        took = time.perf_counter() - start
        sysop.type(b"\x1d")
        if sysop.wait() != 0:
            raise RuntimeError("the attach ended with %r" % sysop.proc.returncode)
    finally:
        sysop.close()
    return took


def measure(door, flooders, attaches, seconds):
    try:
        path = c.socket_of(door)
    except AssertionError:
        path = "/nonexistent"  # a door of the abstract namespace: its names alone are flooded
    floods = [subprocess.Popen([c.PYTHON, "-c", FLOODER, str(seconds), path, str(NODE)], stdout=subprocess.PIPE,
                               preexec_fn=c.as_user(c.OTHER)) for _ in range(flooders)]
    time.sleep(0.5 if floods else 0)
    cpu_before, wall_before = cpu_seconds(door.proc.pid), time.monotonic()
    times = []
    # The attaches spread over the span, so the door's idle time is measured too.
    pause = max(0.0, seconds - 1.5) / max(attaches, 1)
    for _ in range(attaches):
        times.append(timed_attach())
        time.sleep(pause)
    cpu = (cpu_seconds(door.proc.pid) - cpu_before) / (time.monotonic() - wall_before)
    made = refused = 0
    for flood in floods:
        out = flood.communicate()[0].split()
        made += int(out[0])
        refused += int(out[1])
    return times, cpu, made, refused


def report(what, times, cpu, made, refused):
    slowest, median = max(times), statistics.median(times)
    print("%-16s attach: slowest %6.3f s, median %6.3f s (goal %.0f s: %s); door CPU %5.1f%% of a core "
          "(goal %.0f%%: %s)" % (what, slowest, median, ATTACH_GOAL_S, "ok" if slowest <= ATTACH_GOAL_S else "OVER",
                                 cpu * 100, CPU_GOAL * 100, "ok" if cpu <= CPU_GOAL else "OVER"))
    if made or refused:
        print("%-16s the flood's connects: %d got through, %d refused" % ("", made, refused))
    return slowest <= ATTACH_GOAL_S and cpu <= CPU_GOAL


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build", help="the build directory")
    parser.add_argument("--flooders", type=int, default=4)
    parser.add_argument("--attaches", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=10.0, help="how long each part lasts")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root: the flood comes from another user (%d)" % c.OTHER)
    os.environ["HINGEWORK_BIN"] = args.bin
    node = c.node_on(NODE)
    door = c.start_door(node, NODE)
    good = True
    try:
        print("%d flooders of user %d, %d attaches of root's in %.0f s each way, %s" %
              (args.flooders, c.OTHER, args.attaches, args.seconds, d.door_binary()))
        good &= report("no flood", *measure(door, 0, args.attaches, args.seconds))
        good &= report("flooded", *measure(door, args.flooders, args.attaches, args.seconds))
        door.send(b"Q\r")
        door.wait()
    finally:
        door.close()
    node.remove()
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
