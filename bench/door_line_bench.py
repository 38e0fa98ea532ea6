#!/usr/bin/env python3
"""The door on a real line against the floor: the real zentharo as a remote
/FD session, and in the same run floor.c (poll, echo, a file in 256-byte
pieces), over a pty and over a Unix socket pair. For each it prints

  idle at the menu prompt: CPU (share of one core) and wake-ups (voluntary
    context switches) per second, over --idle seconds (default 60; the door's
    idle re-initialisation of the line at 50-55 s falls inside);
  echo latency of single keystrokes at the menu prompt, median and 99th
    percentile over --keys (1000);
  the time of a 1 MiB ANSI screen file from the caller's "1" to the pause
    prompt, with the local console mirror on, and the read and write system
    calls it took;
  start to the first byte to the caller (median of --starts runs);
  peak memory (VmHWM);
  hang-up to exit, with the drop file written back;

as absolutes and as ratios to the floor, with the goals beside them.

Two more modes:
  --nodes N   N doors at once, each on its own pty with its own node
              directory and drop file, idle at the menu for --idle seconds,
              then every caller hangs up at once (nodes_mode.py);
  --limits    the menu's 160-second limit and the 300-second inactivity
              limit, each to the second, on a pty and a socket pair
              (limits_mode.py; about eight minutes).

  bench/door_line_bench.py [--bin BUILD_DIR] [--idle S] [--keys N] [--line pty|socket|both]
                           [--nodes N | --limits]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import line_rig as rig
from line_rig import d


def screen_time(r, is_door):
    """Seconds and system calls of one 1 MiB screen. The caller reads in
    batches (a short nap after a read of a few 256-byte pieces), so its own
    wake-ups do not set the pace."""
    r.buf = bytearray()
    r.mark = 0
    calls = r.syscalls()
    t = time.perf_counter()
    r.send(b"1\r" if is_door else b"1")
    deadline = time.monotonic() + 120
    while r.buf.find(d.PAUSE_PROMPT, r.mark) < 0:
        if time.monotonic() > deadline:
            raise RuntimeError("the screen never ended")
        r.mark = max(0, len(r.buf) - len(d.PAUSE_PROMPT))
        if r.read_some(1.0) < 2048:
            time.sleep(0.0002)
    took = time.perf_counter() - t
    calls = r.syscalls() - calls
    if is_door:
        r.send(b"\r")
        r.expect(d.MENU_PROMPT)
    r.drain()
    return took, calls


def echo_lengths(r):
    lengths = []
    for key in KEYS:
        r.send(key)
        before = len(r.buf)
        r.drain(0.1)
        lengths.append(len(r.buf) - before)
    return lengths


def echo_once(r, key, want):
    got = 0
    t = time.perf_counter()
    os.write(r.caller, key)
    while got < want:
        ready, _, _ = rig.select.select([r.caller], [], [], 5)
        if not ready:
            raise RuntimeError("no echo")
        got += len(os.read(r.caller, 65536))
    return time.perf_counter() - t


# A key and a backspace, over and over, so the input stays short.
KEYS = [b"2", b"\x7f"]


def measure(door, floor, line, args, node):
    """Both programs on the same kind of line, their steps interleaved so
    that whatever else the machine does weighs on both alike."""
    subjects = (floor, door)
    out = {s.name: {} for s in subjects}

    starts = {s.name: [] for s in subjects}
    for _ in range(args.starts):
        for s in subjects:
            starts[s.name].append(rig.spawn_to_first_byte(s, line))
    for s in subjects:
        out[s.name]["start_ms"] = statistics.median(starts[s.name]) * 1e3

    runs = {s.name: s.run(line) for s in subjects}
    try:
        for s in subjects:
            rig.to_menu(runs[s.name], s.is_door)

        # Idle at the menu prompt, both over the same span.
        before = {n: (r.cpu_ns(), r.wakes()) for n, r in runs.items()}
        t0 = time.monotonic()
        time.sleep(args.idle)
        span = time.monotonic() - t0
        for n, r in runs.items():
            if r.proc.poll() is not None:
                raise RuntimeError("%s ended while idle" % n)
            out[n]["idle_cpu_pct"] = (r.cpu_ns() - before[n][0]) / (span * 1e9) * 100
            out[n]["idle_wakes"] = (r.wakes() - before[n][1]) / span
            r.drain()

        lengths = {n: echo_lengths(r) for n, r in runs.items()}
        latencies = {n: [] for n in runs}
        for i in range(args.keys):
            for n, r in runs.items():
                latencies[n].append(echo_once(r, KEYS[i % 2], lengths[n][i % 2]))
        for n in runs:
            out[n]["echo_median_us"] = statistics.median(latencies[n]) * 1e6
            out[n]["echo_p99_us"] = rig.percentile(latencies[n], 99) * 1e6
            runs[n].drain()

        screens = {n: [] for n in runs}
        for _ in range(5):
            for s in subjects:
                screens[s.name].append(screen_time(runs[s.name], s.is_door))
        for n, r in runs.items():
            out[n]["screen_ms"] = statistics.median(t for t, _ in screens[n]) * 1e3
            out[n]["screen_calls"] = statistics.median(c for _, c in screens[n])
            out[n]["vmhwm_kib"] = r.status("VmHWM")
        for n, r in runs.items():
            out[n]["hangup_exit_ms"] = r.hang_up_to_exit() * 1e3
    finally:
        for r in runs.values():
            r.kill()
    written = d.written_back_ok(node, minutes=range(0, 61))
    return out["door"], out["floor"], written


GOALS = [
    # key, label, unit, absolute goal (max or min), ratio goal to the floor
    ("idle_cpu_pct", "idle CPU (share of a core)", "%", ("max", 0.002), None),
    ("idle_wakes", "idle wake-ups per second", "/s", ("max", 0.1), None),
    ("echo_median_us", "echo latency, median", "us", None, ("max", 1.3)),
    ("echo_p99_us", "echo latency, 99th percentile", "us", None, ("max", 2.0)),
    ("screen_ms", "1 MiB screen file, mirror on", "ms", None, ("max", 2.0)),
    ("screen_calls", "  its read and write calls", "", None, None),
    ("start_ms", "start to first byte", "ms", None, ("max", 1.3)),
    ("vmhwm_kib", "peak memory (VmHWM)", "KiB", ("max", 4096 - 1), None),
    ("hangup_exit_ms", "hang-up to exit", "ms", ("max", 20.0), None),
]


def meets(goal, value):
    if goal is None:
        return True
    kind, limit = goal
    return value <= limit if kind == "max" else value >= limit


def report(line, door, floor, written):
    print("\n%s line:" % line)
    print("  %-32s %12s %12s %8s  %s" % ("", "door", "floor", "ratio", "goal"))
    all_met = True
    for key, label, unit, absolute, ratio_goal in GOALS:
        dv, fv = door[key], floor[key]
        ratio = dv / fv if fv else float("inf")
        ok = meets(absolute, dv) and (ratio_goal is None or meets(ratio_goal, ratio))
        all_met &= ok
        goal = []
        if absolute:
            goal.append("%s %g %s" % ("<=" if absolute[0] == "max" else ">=", absolute[1], unit))
        if ratio_goal:
            goal.append("%s %gx floor" % ("<=" if ratio_goal[0] == "max" else ">=", ratio_goal[1]))
        verdict = ("ok" if ok else "MISSED") if goal else ""
        ratio_text = "%8.2f" % ratio if fv else "     n/a"
        print("  %-32s %9.4g %-2s %9.4g %-2s %s  %s %s" % (label, dv, unit[:2], fv, unit[:2], ratio_text,
                                                        ", ".join(goal), verdict))
    print("  %-32s %s" % ("drop file after the hang-up", written or "written back whole"))
    return all_met and written is None


def find_floor(bin_dir, scratch):
    built = os.path.join(bin_dir, "bench", "floor")
    if os.path.exists(built):
        return built
    out = os.path.join(scratch, "floor")
    subprocess.check_call(["cc", "-O2", "-o", out, os.path.join(rig.HERE, "floor.c")])
    return out


def side_by_side(args, scratch):
    screens = {"MENU": d.screen("THE MENU", 2000), "82": d.screen("OPENING", 2000), "1": rig.ansi_screen(rig.MIB)}
    lines = ["pty", "socket"] if args.line == "both" else [args.line]
    print("door %s, floor %s; idle %g s, %d keys, %d starts" % (d.door_binary(), find_floor(args.bin, scratch),
                                                                args.idle, args.keys, args.starts))
    all_met = True
    for line in lines:
        node = d.Node(screens=screens)
        door = rig.Subject("door", [d.door_binary(), node.config_path, "/FD"], node.dir)
        floor = rig.Subject("floor", [find_floor(args.bin, scratch), os.path.join(node.dir, "1")], node.dir,
                            is_door=False)
        door_figures, floor_figures, written = measure(door, floor, line, args, node)
        all_met &= report(line, door_figures, floor_figures, written)
        node.remove()
    return all_met


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("HINGEWORK_BIN", os.path.join(rig.HERE, "..", "build")))
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--keys", type=int, default=1000)
    parser.add_argument("--starts", type=int, default=21)
    parser.add_argument("--line", choices=["pty", "socket", "both"], default="both")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--nodes", type=int, default=0, help="N idle nodes at once")
    mode.add_argument("--limits", action="store_true", help="the 160 s and 300 s limits to the second")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    os.environ["HINGEWORK_BIN"] = args.bin

    scratch = tempfile.mkdtemp(prefix="hingework-bench-")
    try:
        if args.nodes:
            import nodes_mode
            all_met = nodes_mode.run(args)
        elif args.limits:
            import limits_mode
            all_met = limits_mode.run(args)
        else:
            all_met = side_by_side(args, scratch)
        print("\nall goals met" if all_met else "\nsome goals missed")
        return 0 if all_met else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
