#!/usr/bin/env python3
"""What --charset utf8 costs on the caller's line: the real door as a /FD
session (no console attached, no dump), over a pty and over a Unix socket
pair, shows a 1 MiB screen file (ANSI colour and rows of CP437 blocks, so a
UTF-8 caller receives some 2.5 MiB) with the option and without it, and the
floor (floor.c) writes the same file, the three taking turns so that
whatever else the machine does weighs on all alike. Each run takes the
median of --screens (15) screens of each; --runs (3) runs give the median
and spread, the load beside them. The goal: with utf8 within 1.5x the door
without it, in the same run.

  bench/charset_bench.py [--bin BUILD_DIR] [--runs N] [--screens N] [--line pty|socket|both] [--busy N]
                         [--markdown]
  (also: bench/door_line_bench.py --charset)
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

import figures as f
import line_rig as rig
from line_rig import d

GOAL = 1.5
CHARSETS = ("cp437", "utf8")


def one_run(line, floor, screens):
    """{program: [(seconds, calls, CPU seconds, bytes to the caller)]}."""
    node_screens = {"MENU": d.screen("THE MENU"), "82": d.screen("OPENING"), "1": d.screen("ONE MEBIBYTE", rig.MIB)}
    nodes = {charset: d.Node(screens=node_screens) for charset in CHARSETS}
    floor_dir = tempfile.mkdtemp(prefix="hingework-floor-")
    with open(os.path.join(floor_dir, "1"), "wb") as out:
        out.write(node_screens["1"])
    runs = {}
    shown = {name: [] for name in ("floor",) + CHARSETS}
    try:
        runs["floor"] = rig.Run([floor, os.path.join(floor_dir, "1")], line, floor_dir)
        for charset, node in nodes.items():
            with open(node.stderr_path, "ab") as stderr:
                runs[charset] = rig.Run([d.door_binary(), node.config_path, "/FD", "--charset", charset], line,
                                        node.dir, stderr=stderr)
        for name, r in runs.items():
            rig.to_menu(r, name != "floor")
        for _ in range(screens):
            for name, r in runs.items():
                shown[name].append(rig.screen_time(r, b"1" if name == "floor" else b"1\r"))
                if name != "floor":
                    r.send(b"\r")
                    r.expect(d.MENU_PROMPT)
                r.drain()
        for charset in CHARSETS:
            runs[charset].send(b"Q\r")
            rig.wait_exit(runs[charset].proc)
            if runs[charset].proc.returncode != 0 or nodes[charset].error_log() or nodes[charset].stderr():
                raise RuntimeError("the door with --charset %s ended with %r, logging %r" %
                                   (charset, runs[charset].proc.returncode,
                                    (nodes[charset].error_log() + nodes[charset].stderr())[:200]))
    finally:
        for r in runs.values():
            r.kill()
        for node in nodes.values():
            node.remove()
        shutil.rmtree(floor_dir, ignore_errors=True)
    return shown


def run(args):
    lines = ["pty", "socket"] if args.line == "both" else [args.line]
    screens = getattr(args, "screens", 15)
    print("door %s, floor %s; %d runs of %d screens of 1 MiB each" % (d.door_binary(), args.floor, args.runs, screens))
    all_met = True
    for line in lines:
        runs, loads = [], []
        for _ in range(args.runs):
            loads.append(rig.load())
            runs.append(one_run(line, args.floor, screens))

        def values(name, i, scale):
            return [statistics.median(s[i] for s in r[name]) * scale for r in runs]

        def ratios(name, base, i):
            return [f.paired([s[i] for s in r[name]], [s[i] for s in r[base]]) for r in runs]

        floor_ms, floor_cpu = values("floor", 0, 1e3), values("floor", 2, 1e3)
        floor_mib = values("floor", 3, 1 / rig.MIB)
        rows = []
        for charset in CHARSETS:
            rows += [
                f.Row("1 MiB screen, --charset %s" % charset, "ms", values(charset, 0, 1e3), floor_ms,
                      ratios=ratios(charset, "floor", 0)),
                f.Row("  its CPU time", "ms", values(charset, 2, 1e3), floor_cpu, ratios=ratios(charset, "floor", 2)),
                f.Row("  MiB to the caller", "MiB", values(charset, 3, 1 / rig.MIB), floor_mib),
            ]
        rows.append(f.Row("utf8 against cp437", "ms", values("utf8", 0, 1e3), floor_ms, ("ratio", GOAL),
                          base_name="cp437", ratios=ratios("utf8", "cp437", 0)))
        rows.append(f.Row("  its CPU time", "ms", values("utf8", 2, 1e3), floor_cpu, base_name="cp437",
                          ratios=ratios("utf8", "cp437", 2)))
        all_met &= f.print_table("%s line" % line, rows, loads)
    return all_met


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("HINGEWORK_BIN", os.path.join(rig.HERE, "..", "build")))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--screens", type=int, default=15)
    parser.add_argument("--line", choices=["pty", "socket", "both"], default="both")
    parser.add_argument("--busy", type=int, default=0, help="keep N cores busy meanwhile")
    parser.add_argument("--markdown", action="store_true", help="the goals once more, as a Markdown table")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    os.environ["HINGEWORK_BIN"] = args.bin
    scratch = tempfile.mkdtemp(prefix="hingework-bench-")
    busy = rig.Busy(args.busy)
    try:
        args.floor = rig.find_floor(args.bin, scratch)
        all_met = run(args)
        if args.markdown:
            f.print_markdown()
    finally:
        busy.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print("\nall goals met" if all_met else "\nsome goals missed")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
