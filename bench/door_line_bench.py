#!/usr/bin/env python3
"""The door on a real line against the floor: the real zentharo as a remote
/FD session, and in the same run floor.c (one blocking poll, each key echoed,
the screen file written in one write), over a pty and over a Unix socket
pair. Each figure is taken for both in the same run, the run is done
--runs times (3), and the table gives the median of the runs, their spread,
the ratio to the floor taken in each run and its median, and the goal with
met or missed; the machine's load beside them. The figures:

  idle at the menu prompt: CPU (share of one core) and wake-ups (voluntary
    context switches) per second, over --idle seconds (60: the door's idle
    re-initialisation of the line at 50-55 s falls inside; the menu's own
    redraw at 160 s falls inside once --idle is longer); then over
    --elsewhere seconds (20) while `zentharo --nodes` and `--attach` run
    ("--nodes elsewhere" in the table),
    again and again, for another session (consoles of their own) and with
    neither console variable set: they report on no door measured here, so
    they must wake none;
  echo of single keys at the menu prompt, median and 99th percentile, with
    each key 100 ms after the echo of the one before (--slow-keys, 300) and
    1-5 ms after it (--keys, 1000), the door and the floor of one line
    taking turns;
  the system calls a key, counted by strace -c in a pass of its own (strace
    counts every call by name, poll and ioctl too, which /proc/PID/io's
    syscr and syscw leave out; without strace, the read and write calls
    /proc counts);
  a 1 MiB ANSI screen file from the caller's "1" to the pause prompt, with
    no console attached and no dump, with the sysop's console attached
    (`zentharo --attach N` on a pty the benchmark reads; also the time the
    attach takes at the pause after a screen), with the console dump asked
    (HINGEWORK_CONSOLE_DUMP), and with --charset utf8 (against the door
    without it, and against the floor writing the screen's UTF-8 form, which
    is also set against the floor in CP437: what the bytes alone cost); 21
    of each in a run, the run's ratio the median of the
    ratios of each screen to the one shown just before it; the CPU time of
    each, and the system calls of one screen of each in a pass of its own
    (as for the keys). On a pty the kernel's pace sets much of a screen's
    time, so the door's cost shows there in its CPU time;
  start to the first byte to the caller (the median of --starts, 21);
  peak memory (VmHWM, the most of the door's runs on the line);
  hang-up to exit, with every drop file written back and nothing logged.

Other modes:
  --nodes N   N doors at once (and N floors), each on its own pty with its
              own node directory and drop file, taken to the menu, idle
              there, then every caller hangs up at once (nodes_mode.py);
  --charset   the 1 MiB screen with and without --charset utf8 alone
              (charset_bench.py);
  --limits    the menu's 160-second limit and the 300-second inactivity
              limit, each to the second, on a pty and a socket pair
              (limits_mode.py; about eight minutes).
  --busy N keeps N cores busy with spinning processes of its own meanwhile,
  to see the figures on a loaded machine; --markdown prints the goals once
  more as a Markdown table.

  bench/door_line_bench.py [--bin BUILD_DIR] [--runs N] [--idle S] [--keys N] [--slow-keys N]
                           [--line pty|socket|both] [--busy N] [--markdown] [--nodes N | --charset | --limits]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import figures as f
import line_rig as rig
from line_rig import d

SCREENS = 21
# The goals; ratios are to the floor on the same line in the same run.
ECHO_MEDIAN = {"pty": 1.15, "socket": 1.25}
ECHO_P99 = 1.5
SCREEN_ALONE = 1.2
SCREEN_WATCHED = 2.0
UTF8 = 1.5
START = 1.3
IDLE_WAKES = 0.1
IDLE_CPU_PCT = 0.002
HANGUP_MS = 20.0
MEMORY_KIB = 4096
SLOW_PAUSE = 0.1


def fast_pause(rng):
    return rng.uniform(0.001, 0.005)


def slow_pause(_rng):
    return SLOW_PAUSE


class LineSet:
    """What one line's measurement runs: the floor, the door, the door with
    --charset utf8, the door with the console dump asked; each door on a
    node of its own, numbered so that the sysop can attach to it."""

    VARIANTS = {"door": [], "utf8": ["--charset", "utf8"], "dump": []}

    def __init__(self, line, floor_binary, first_node):
        self.line = line
        self.screens = {"MENU": d.screen("THE MENU", 2000), "82": d.screen("OPENING", 2000),
                        "1": rig.ansi_screen(rig.MIB)}
        self.nodes = {}
        self.numbers = {}
        self.subjects = {}
        for i, (name, extra) in enumerate(self.VARIANTS.items()):
            number = first_node + i
            lines = list(d.DOOR_SYS)
            lines[3] = str(number)
            node = d.Node(screens=self.screens, drop_bytes=d.door_sys_bytes(lines))
            env = dict(os.environ)
            if name == "dump":
                env["HINGEWORK_CONSOLE_DUMP"] = node.dump_path
            self.nodes[name] = node
            self.numbers[name] = number
            self.subjects[name] = rig.Subject(
                name, [d.door_binary(), node.config_path, "/FD", "--node", str(number)] + extra, node.dir, env)
        self.floor_dir = tempfile.mkdtemp(prefix="hingework-floor-")
        with open(os.path.join(self.floor_dir, "1"), "wb") as out:
            out.write(self.screens["1"])
        self.subjects["floor"] = rig.Subject("floor", [floor_binary, os.path.join(self.floor_dir, "1")],
                                             self.floor_dir, is_door=False)
        # The least a program sending the screen to a UTF-8 caller does: the
        # floor writing the screen's UTF-8 form.
        with open(os.path.join(self.floor_dir, "1.utf8"), "wb") as out:
            out.write(self.screens["1"].decode("cp437").encode("utf-8"))
        self.subjects["floor utf8"] = rig.Subject(
            "floor utf8", [floor_binary, os.path.join(self.floor_dir, "1.utf8")], self.floor_dir, is_door=False)
        self.runs = {}

    def start(self):
        for name, s in self.subjects.items():
            stderr = open(self.nodes[name].stderr_path, "ab") if s.is_door else subprocess.DEVNULL
            self.runs[name] = rig.Run(s.argv, self.line, s.node_dir, s.env, stderr=stderr)
            if s.is_door:
                stderr.close()
        for name, r in self.runs.items():
            rig.to_menu(r, self.subjects[name].is_door)

    def rearm(self):
        """Each door's menu drawn again: the menu redraws itself 160 s after
        its prompt, which must not fall inside a figure of something else."""
        for name in self.VARIANTS:
            r = self.runs[name]
            r.drain()
            r.send(b"\r")
            r.expect(d.MENU_PROMPT)
            r.drain()

    def restore(self):
        """The drop files as the BBS wrote them, for the next run."""
        for node in self.nodes.values():
            with open(node.drop_path, "wb") as out:
                out.write(node.drop_bytes)
            for leftover in ("HINGWK.ERR", "stderr.txt", "console.txt"):
                try:
                    os.unlink(os.path.join(node.dir, leftover))
                except FileNotFoundError:
                    pass

    def kill(self):
        for r in self.runs.values():
            r.kill()
        self.runs = {}

    def remove(self):
        for node in self.nodes.values():
            node.remove()
        shutil.rmtree(self.floor_dir, ignore_errors=True)


def idle(sets, seconds, meanwhile=None):
    """{(line, name): (CPU share of a core in %, wake-ups a second)} of the
    floor and the door over `seconds`, while `meanwhile` runs."""
    watched = {(s.line, n): s.runs[n] for s in sets for n in ("floor", "door")}
    before = {k: (r.cpu_ns(), r.wakes()) for k, r in watched.items()}
    t0 = time.monotonic()
    if meanwhile:
        meanwhile(seconds)
    else:
        time.sleep(seconds)
    span = time.monotonic() - t0
    out = {}
    for k, r in watched.items():
        if r.proc.poll() is not None:
            raise RuntimeError("%s on the %s line ended while idle" % (k[1], k[0]))
        out[k] = ((r.cpu_ns() - before[k][0]) / (span * 1e9) * 100, (r.wakes() - before[k][1]) / span)
    return out


def count_calls(s, lengths, keys, pause):
    """System calls a key of the floor and the door on a line, by name."""
    targets = {n: (s.runs[n], lengths[n]) for n in ("floor", "door")}
    counters = {n: rig.SyscallCount(r) for n, (r, _) in targets.items()}
    try:
        typed = len(rig.typing(targets, keys, pause)["door"])
    finally:
        counts = {n: counter.stop() for n, counter in counters.items()}
    return {n: rig.calls_per(v, typed) for n, v in counts.items()}


def screens(s):
    """Each screen variant's (seconds, read and write calls, CPU seconds,
    bytes), SCREENS times, the programs taking turns; the system calls of
    one screen of each, counted in a pass of its own; and the seconds an
    attach takes at the pause after a screen."""
    out = {name: [] for name in ("floor", "door", "utf8", "dump", "floor utf8", "floor watched", "door watched")}
    calls = {}

    def one(name, r, is_door, console=None, record=True):
        counter = None if record else rig.SyscallCount(r)
        shown = rig.screen_time(r, b"1\r" if is_door else b"1", console)
        if record:
            out[name].append(shown)
        if console:
            console.drain()
        if counter:
            calls[name] = rig.calls_per(counter.stop(), 1)
        if is_door:
            r.send(b"\r")
            r.expect(d.MENU_PROMPT)
        r.drain()

    for _ in range(SCREENS):
        for name in ("floor", "door", "utf8", "dump", "floor utf8"):
            one(name, s.runs[name], not name.startswith("floor"))
    for name in ("floor", "door", "utf8"):
        one(name, s.runs[name], name != "floor", record=False)
    # The sysop attaches at the pause after a screen: the console must then
    # show all of it at once.
    door = s.runs["door"]
    rig.screen_time(door, b"1\r")
    t = time.perf_counter()
    console = rig.Attached(s.numbers["door"])
    attach_s = time.perf_counter() - t
    try:
        console.drain()
        door.send(b"\r")
        door.expect(d.MENU_PROMPT)
        door.drain()
        console.drain()
        for _ in range(SCREENS):
            one("floor watched", s.runs["floor"], False)
            one("door watched", s.runs["door"], True, console)
        one("door watched", s.runs["door"], True, console, record=False)
    finally:
        console.detach()
    calls["floor watched"] = calls["floor"]
    return out, calls, attach_s


def one_run(sets, args):
    """One run's figures: {line: {figure: (door, floor)}}, and the calls by name."""
    fig = {s.line: {} for s in sets}
    names = {}
    # The doors killed at their first byte leave their console's names in
    # a directory of their own, not where the sessions measured next are.
    start_env, start_base = rig.own_console_env()
    for s in sets:
        starts = {"floor": [], "door": []}
        for _ in range(args.starts):
            for n in starts:
                starts[n].append(rig.spawn_to_first_byte(s.subjects[n], s.line, start_env))
        fig[s.line]["start_ms"] = tuple(statistics.median(starts[n]) * 1e3 for n in ("door", "floor"))
    shutil.rmtree(start_base, ignore_errors=True)

    elsewhere = None
    try:
        for s in sets:
            s.start()
        elsewhere = rig.Elsewhere()
        for key, label in (("quiet", None), ("elsewhere", elsewhere)):
            seconds = args.idle if label is None else args.elsewhere
            if seconds <= 0:
                continue
            for s in sets:
                s.rearm()
            figures = idle(sets, seconds, label.during if label else None)
            for s in sets:
                door, floor = figures[(s.line, "door")], figures[(s.line, "floor")]
                fig[s.line]["idle_cpu_" + key] = (door[0], floor[0])
                fig[s.line]["idle_wakes_" + key] = (door[1], floor[1])
        names["elsewhere"] = (dict(elsewhere.runs), list(elsewhere.failures))
        for s in sets:
            fig[s.line]["elsewhere_runs"] = (sum(elsewhere.runs.values()), None)
        elsewhere.close()
        elsewhere = None

        # One line at a time: keys on the other line, between these, would
        # wake the machine for them.
        for s in sets:
            s.rearm()
            lengths = {n: rig.echo_lengths(s.runs[n]) for n in ("floor", "door")}
            for key, keys, pause in (("slow", args.slow_keys, slow_pause), ("fast", args.keys, fast_pause)):
                latencies = rig.typing({n: (s.runs[n], lengths[n]) for n in lengths}, keys, pause)
                door, floor = latencies["door"], latencies["floor"]
                fig[s.line]["echo_median_" + key] = (statistics.median(door) * 1e6, statistics.median(floor) * 1e6)
                fig[s.line]["echo_p99_" + key] = (rig.percentile(door, 99) * 1e6, rig.percentile(floor, 99) * 1e6)
            for key, keys, pause in (("slow", 30, slow_pause), ("fast", 200, fast_pause)):
                per_key = count_calls(s, lengths, keys, pause)
                fig[s.line]["calls_" + key] = (per_key["door"][0], per_key["floor"][0])
                names[(s.line, key)] = (per_key["door"][1], per_key["floor"][1])

        for s in sets:
            s.rearm()
            shown, calls, attach_s = screens(s)
            for name, key in (("door", "alone"), ("door watched", "watched"), ("dump", "dump"), ("utf8", "utf8")):
                floor = "floor watched" if name == "door watched" else "floor"
                # utf8 is judged against the door without it, shown just before.
                base = "door" if name == "utf8" else floor
                for i, what in ((0, "ms"), (2, "cpu")):
                    fig[s.line]["screen_%s_%s" % (key, what)] = (
                        statistics.median(x[i] for x in shown[name]) * 1e3,
                        statistics.median(x[i] for x in shown[floor]) * 1e3,
                        f.paired([x[i] for x in shown[name]], [x[i] for x in shown[base]]))
                if name in calls:
                    fig[s.line]["screen_%s_calls" % key] = (calls[name][0], calls[floor][0])
                    names[(s.line, "screen_" + key)] = (calls[name][1], calls[floor][1])
            # Against the floor writing the UTF-8 form; and that floor against
            # itself in CP437, which tells how much of the option's cost the
            # bytes alone make.
            for key, (top, base) in (("utf8_floor", ("utf8", "floor utf8")), ("floor_utf8", ("floor utf8", "floor"))):
                fig[s.line]["screen_%s_ms" % key] = (
                    statistics.median(x[0] for x in shown[top]) * 1e3, statistics.median(x[0] for x in shown[base]) * 1e3,
                    f.paired([x[0] for x in shown[top]], [x[0] for x in shown[base]]))
            fig[s.line]["attach_ms"] = (attach_s * 1e3, None)
            fig[s.line]["vmhwm_kib"] = (max(s.runs[n].status("VmHWM") for n in LineSet.VARIANTS),
                                        s.runs["floor"].status("VmHWM"))
            hangup = {n: s.runs[n].hang_up_to_exit() * 1e3 for n in ("floor", "door", "utf8", "dump")}
            fig[s.line]["hangup_exit_ms"] = (hangup["door"], hangup["floor"])
            unclean = []
            for n, node in s.nodes.items():
                why = d.written_back_ok(node, minutes=range(0, 61))
                if s.runs[n].proc.returncode != 0:
                    why = "exit status %r" % s.runs[n].proc.returncode
                elif node.error_log() or node.stderr():
                    why = "logged %r" % (node.error_log() or node.stderr())[:200]
                if why:
                    unclean.append("%s: %s" % (n, why))
            fig[s.line]["unclean"] = (len(unclean), None)
            names[(s.line, "unclean")] = unclean
    finally:
        if elsewhere:
            elsewhere.close()
        for s in sets:
            s.kill()
            s.restore()
    return fig, names


def rows_for(line, runs, elsewhere_s):
    """The table's rows of one line from every run's figures."""
    def row(label, unit, key, goal=None, **kw):
        figures = [r[line][key] for r in runs]
        ratios = [x[2] for x in figures] if len(figures[0]) > 2 else None
        return f.Row(label, unit, [x[0] for x in figures], [x[1] for x in figures], goal, ratios=ratios, **kw)

    rows = []
    if "idle_cpu_quiet" in runs[0][line]:
        rows += [
            row("idle CPU (share of a core)", "%", "idle_cpu_quiet", ("at most", IDLE_CPU_PCT)),
            row("idle wake-ups a second", "/s", "idle_wakes_quiet", ("at most", IDLE_WAKES)),
        ]
    if elsewhere_s > 0:
        rows += [
            row("idle wake-ups a second, --nodes elsewhere", "/s", "idle_wakes_elsewhere", ("at most", IDLE_WAKES)),
            row("idle CPU, --nodes and --attach elsewhere", "%", "idle_cpu_elsewhere", ("at most", IDLE_CPU_PCT)),
            row("runs of --nodes and --attach elsewhere", "", "elsewhere_runs", summary=True),
        ]
    for key, what in (("slow", "keys 100 ms apart"), ("fast", "keys 1-5 ms apart")):
        rows += [
            row("echo, %s: median" % what, "us", "echo_median_" + key, ("ratio", ECHO_MEDIAN[line])),
            row("echo, %s: 99th percentile" % what, "us", "echo_p99_" + key, ("ratio", ECHO_P99)),
            row("system calls a key, %s" % what, "", "calls_" + key, summary=True),
        ]
    rows += [
        row("1 MiB screen, no console, no dump", "ms", "screen_alone_ms", ("ratio", SCREEN_ALONE)),
        row("  its CPU time", "ms", "screen_alone_cpu", summary=True),
        row("  its system calls", "", "screen_alone_calls", summary=True),
        row("1 MiB screen, console attached", "ms", "screen_watched_ms", ("ratio", SCREEN_WATCHED)),
        row("  its CPU time", "ms", "screen_watched_cpu"),
        row("  its system calls", "", "screen_watched_calls"),
        row("attach at the pause after the screen", "ms", "attach_ms"),
        row("1 MiB screen, console dump asked", "ms", "screen_dump_ms"),
        row("  its CPU time", "ms", "screen_dump_cpu"),
        row("1 MiB screen, --charset utf8", "ms", "screen_utf8_ms", ("ratio", UTF8), base_name="cp437"),
        row("  its CPU time", "ms", "screen_utf8_cpu", base_name="cp437"),
        row("  its system calls", "", "screen_utf8_calls"),
        row("  to the floor writing it in UTF-8", "ms", "screen_utf8_floor_ms", summary=True),
        row("  the floor: UTF-8 to CP437", "ms", "screen_floor_utf8_ms", summary=True),
        row("start to first byte", "ms", "start_ms", ("ratio", START)),
        row("peak memory (VmHWM)", "KiB", "vmhwm_kib", ("under", MEMORY_KIB)),
        row("hang-up to exit", "ms", "hangup_exit_ms", ("at most", HANGUP_MS)),
        row("doors not written back whole, or logging", "", "unclean", ("at most", 0)),
    ]
    return rows


def side_by_side(args, scratch):
    lines = ["pty", "socket"] if args.line == "both" else [args.line]
    floor = rig.find_floor(args.bin, scratch)
    print("door %s, floor %s; %d runs; idle %g s (+ %g s with --nodes and --attach elsewhere), %d keys 100 ms apart "
          "and %d 1-5 ms apart, %d starts; system calls by %s" %
          (d.door_binary(), floor, args.runs, args.idle, args.elsewhere, args.slow_keys, args.keys, args.starts,
           "strace -c" if rig.SyscallCount.available else "/proc/PID/io (reads and writes only: no strace)"))
    sets = [LineSet(line, floor, 10 * i + 1) for i, line in enumerate(lines)]
    runs, loads, names = [], [], None
    try:
        for i in range(args.runs):
            loads.append(rig.load())
            t = time.monotonic()
            fig, names = one_run(sets, args)
            runs.append(fig)
            print("run %d of %d: %.0f s, load %.2f at its start" % (i + 1, args.runs, time.monotonic() - t, loads[-1]),
                  flush=True)
    finally:
        for s in sets:
            s.remove()
    all_met = True
    for s in sets:
        all_met &= f.print_table("%s line" % s.line, rows_for(s.line, runs, args.elsewhere), loads)
        for key, what in (("slow", "100 ms"), ("fast", "1-5 ms")):
            door, floor = names[(s.line, key)]
            print("  calls a key, %s apart (last run): door %s; floor %s" % (what, door, floor))
        for key, what in (("alone", "no console"), ("watched", "console attached"), ("utf8", "utf8")):
            door, floor = names[(s.line, "screen_" + key)]
            print("  calls a screen, %s (last run): door %s; floor %s" % (what, door, floor))
        for why in names[(s.line, "unclean")]:
            print("  " + why)
    done, failures = names["elsewhere"]
    print("\nelsewhere, last run: %d --nodes and %d --attach runs" % (done["--nodes"], done["--attach"]))
    for failure in failures[:5]:
        print("  " + failure)
    return all_met and not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("HINGEWORK_BIN", os.path.join(rig.HERE, "..", "build")))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--elsewhere", type=float, default=20.0,
                        help="seconds idle while --nodes and --attach run for another session")
    parser.add_argument("--keys", type=int, default=1000, help="keys 1-5 ms apart")
    parser.add_argument("--slow-keys", type=int, default=300, help="keys 100 ms apart")
    parser.add_argument("--starts", type=int, default=21)
    parser.add_argument("--line", choices=["pty", "socket", "both"], default="both")
    parser.add_argument("--busy", type=int, default=0, help="keep N cores busy meanwhile")
    parser.add_argument("--markdown", action="store_true", help="the goals once more, as a Markdown table")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--nodes", type=int, default=0, help="N idle nodes at once")
    mode.add_argument("--charset", action="store_true", help="the screen with and without --charset utf8")
    mode.add_argument("--limits", action="store_true", help="the 160 s and 300 s limits to the second")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    os.environ["HINGEWORK_BIN"] = args.bin

    scratch = tempfile.mkdtemp(prefix="hingework-bench-")
    busy = rig.Busy(args.busy)
    try:
        if args.busy:
            print("%d cores kept busy by this benchmark" % args.busy)
        args.floor = rig.find_floor(args.bin, scratch)
        if args.nodes:
            import nodes_mode
            all_met = nodes_mode.run(args)
        elif args.charset:
            import charset_bench
            all_met = charset_bench.run(args)
        elif args.limits:
            import limits_mode
            all_met = limits_mode.run(args)
        else:
            all_met = side_by_side(args, scratch)
        if args.markdown:
            f.print_markdown()
        print("\nall goals met" if all_met else "\nsome goals missed")
        return 0 if all_met else 1
    finally:
        busy.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
