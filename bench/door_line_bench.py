#!/usr/bin/env python3
"""The door on a real line against the floor: the real zentharo as a remote
/FD session, and in the same run floor.c (poll, echo, a file in 256-byte
pieces), over a pty and over a Unix socket pair. For each it prints

  idle at the menu prompt: CPU (share of one core) and wake-ups (voluntary
    context switches) per second, over --idle seconds (default 60; the door's
    idle re-initialisation of the line at 50-55 s falls inside);
  echo latency of single keystrokes at the menu prompt, median and 99th
    percentile over --keys (1000);
  throughput of a 1 MiB ANSI screen file from the caller's "1" to the pause
    prompt, with the local console mirror on;
  start to the first byte to the caller (median of --starts runs);
  peak memory (VmHWM);
  hang-up to exit;

as absolutes and as ratios to the floor, with the goals beside them.

  bench/door_line_bench.py [--bin BUILD_DIR] [--idle S] [--keys N] [--line pty|socket]
"""

import argparse
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
import doornode as d  # noqa: E402

MIB = 1 << 20


def ansi_screen(size):
    """About `size` bytes of ANSI art: colours, cursor moves, CP437 blocks."""
    rows = []
    total = 0
    n = 0
    while total < size:
        row = (b"\x1b[%d;1H" % (n % 23 + 1) + b"\x1b[1;%d;4%dm" % (30 + n % 8, n % 8) +
               bytes([0xb0 + (n + k) % 4 for k in range(40)]) + b"\x1b[0;36m" + b"%07d" % n +
               b"\x1b[5C\xdc\xdf\xdb\xde\xdd" * 4 + b"\r\n")
        rows.append(row)
        total += len(row)
        n += 1
    return b"".join(rows)[:size]


class Run:
    """One program on one line, with the caller's side."""

    def __init__(self, argv, line, cwd, env=None, ctty=True):
        self.line = line
        if line == "pty":
            self.caller, door_side = pty.openpty()
        else:
            a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            self.caller, door_side = a.detach(), b.detach()

        def preexec():
            if line == "pty" and ctty:
                import fcntl
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.start = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=door_side, stdout=door_side,
                                     stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=preexec)
        os.close(door_side)
        self.buf = bytearray()
        self.mark = 0

    def first_byte(self, timeout=10):
        ready, _, _ = select.select([self.caller], [], [], timeout)
        if not ready:
            raise RuntimeError("no first byte")
        took = time.perf_counter() - self.start
        self.buf += os.read(self.caller, 65536)
        return took

    def read_some(self, timeout):
        ready, _, _ = select.select([self.caller], [], [], timeout)
        if not ready:
            return 0
        data = os.read(self.caller, 1 << 16)
        self.buf += data
        return len(data)

    def expect(self, needle, timeout=20):
        # Only what arrived since the last look is searched, so the caller's
        # side stays cheap next to the line it measures.
        deadline = time.monotonic() + timeout
        at = self.buf.find(needle, self.mark)
        while at < 0:
            if time.monotonic() > deadline:
                raise RuntimeError("never got %r" % needle)
            self.mark = max(self.mark, len(self.buf) - len(needle) + 1)
            self.read_some(0.5)
            at = self.buf.find(needle, self.mark)
            if len(self.buf) > 4 * MIB:
                del self.buf[:self.mark]
                at -= self.mark if at >= 0 else 0
                self.mark = 0
        self.mark = at + len(needle)

    def drain(self, quiet=0.05):
        while self.read_some(quiet):
            pass
        self.mark = len(self.buf)

    def send(self, data):
        os.write(self.caller, data)

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.proc.pid) as f:
            return int(f.read().split()[0])

    def status(self, key):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def hang_up_to_exit(self):
        t0 = time.perf_counter()
        os.close(self.caller)
        self.caller = -1
        self.proc.wait(timeout=30)
        return time.perf_counter() - t0

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.caller >= 0:
            os.close(self.caller)
            self.caller = -1


def spawn_to_first_byte(subject, line):
    if line == "pty":
        caller, door_side = pty.openpty()
    else:
        a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        caller, door_side = a.detach(), b.detach()
    actions = [(os.POSIX_SPAWN_DUP2, door_side, 0), (os.POSIX_SPAWN_DUP2, door_side, 1)]
    env = dict(os.environ) if subject.env is None else subject.env
    cwd = os.getcwd()
    os.chdir(subject.node_dir)
    try:
        t = time.perf_counter()
        pid = os.posix_spawn(subject.argv[0], subject.argv, env, file_actions=actions)
    finally:
        os.chdir(cwd)
    try:
        ready, _, _ = select.select([caller], [], [], 10)
        if not ready:
            raise RuntimeError("%s sent nothing" % subject.name)
        return time.perf_counter() - t
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(caller)
        os.close(door_side)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class Subject:
    """What differs between the door and the floor."""

    def __init__(self, name, argv, node_dir, env):
        self.name = name
        self.argv = argv
        self.node_dir = node_dir
        self.env = env

    def run(self, line):
        return Run(self.argv, line, self.node_dir, self.env)


def to_menu(r, is_door):
    r.first_byte()
    if is_door:
        r.send(d.PROBE_ANSWER)
        r.expect(d.PAUSE_PROMPT)
        r.send(b"\r")
        r.expect(d.PAUSE_PROMPT)
        r.send(b"\r")
        r.expect(d.MENU_PROMPT)
    r.drain()


def screen_rate(r, is_door, size):
    """MiB/s of one 1 MiB screen. The caller reads in batches (a short nap
    after a read of a few 256-byte pieces), so its own wake-ups do not set
    the pace."""
    r.buf = bytearray()
    r.mark = 0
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
    if is_door:
        r.send(b"\r")
        r.expect(d.MENU_PROMPT)
    r.drain()
    return size / MIB / took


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
        ready, _, _ = select.select([r.caller], [], [], 5)
        if not ready:
            raise RuntimeError("no echo")
        got += len(os.read(r.caller, 65536))
    return time.perf_counter() - t


# A key and a backspace, over and over, so the input stays short.
KEYS = [b"2", b"\x7f"]


def measure(door, floor, line, args, screen_size):
    """Both programs on the same kind of line, their steps interleaved so
    that whatever else the machine does weighs on both alike."""
    subjects = (floor, door)
    out = {s.name: {} for s in subjects}

    # Start to first byte: spawned as a BBS would (no work in the child
    # between fork and exec), so the harness weighs as little as it can.
    starts = {s.name: [] for s in subjects}
    for _ in range(args.starts):
        for s in subjects:
            starts[s.name].append(spawn_to_first_byte(s, line))
    for s in subjects:
        out[s.name]["start_ms"] = statistics.median(starts[s.name]) * 1e3

    runs = {s.name: s.run(line) for s in subjects}
    try:
        for s in subjects:
            to_menu(runs[s.name], s is door)

        # Idle at the menu prompt, both over the same span.
        before = {n: (r.cpu_ns(), r.status("voluntary_ctxt_switches")) for n, r in runs.items()}
        t0 = time.monotonic()
        time.sleep(args.idle)
        span = time.monotonic() - t0
        for n, r in runs.items():
            if r.proc.poll() is not None:
                raise RuntimeError("%s ended while idle" % n)
            cpu, wakes = r.cpu_ns(), r.status("voluntary_ctxt_switches")
            out[n]["idle_cpu_pct"] = (cpu - before[n][0]) / (span * 1e9) * 100
            out[n]["idle_wakes"] = (wakes - before[n][1]) / span
            r.drain()

        lengths = {n: echo_lengths(r) for n, r in runs.items()}
        latencies = {n: [] for n in runs}
        for i in range(args.keys):
            for n, r in runs.items():
                latencies[n].append(echo_once(r, KEYS[i % 2], lengths[n][i % 2]))
        for n in runs:
            out[n]["echo_median_us"] = statistics.median(latencies[n]) * 1e6
            out[n]["echo_p99_us"] = percentile(latencies[n], 99) * 1e6
            runs[n].drain()

        rates = {n: [] for n in runs}
        for _ in range(5):
            for s in subjects:
                rates[s.name].append(screen_rate(runs[s.name], s is door, screen_size))
        for n, r in runs.items():
            out[n]["screen_mib_s"] = statistics.median(rates[n])
            out[n]["vmhwm_kib"] = r.status("VmHWM")
        for n, r in runs.items():
            out[n]["hangup_exit_ms"] = r.hang_up_to_exit() * 1e3
    finally:
        for r in runs.values():
            r.kill()
    return out["door"], out["floor"]


GOALS = [
    # key, label, unit, absolute goal (max or min), ratio goal to the floor
    ("idle_cpu_pct", "idle CPU (share of a core)", "%", ("max", 0.02), None),
    ("idle_wakes", "idle wake-ups per second", "/s", ("max", 1.0), None),
    ("echo_median_us", "echo latency, median", "us", None, ("max", 1.5)),
    ("echo_p99_us", "echo latency, 99th percentile", "us", None, ("max", 2.0)),
    ("screen_mib_s", "1 MiB screen file, mirror on", "MiB/s", None, ("min", 0.5)),
    ("start_ms", "start to first byte", "ms", None, ("max", 1.5)),
    ("vmhwm_kib", "peak memory (VmHWM)", "KiB", ("max", 4096 - 1), None),
    ("hangup_exit_ms", "hang-up to exit", "ms", ("max", 100.0), None),
]


def meets(goal, value):
    if goal is None:
        return True
    kind, limit = goal
    return value <= limit if kind == "max" else value >= limit


def report(line, door, floor):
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
        ratio_text = "%8.2f" % ratio if fv else "     n/a"
        print("  %-32s %9.4g %-2s %9.4g %-2s %s  %s %s" % (label, dv, unit[:2], fv, unit[:2], ratio_text,
                                                        ", ".join(goal), "ok" if ok else "MISSED"))
    return all_met


def find_floor(bin_dir, scratch):
    built = os.path.join(bin_dir, "bench", "floor")
    if os.path.exists(built):
        return built
    out = os.path.join(scratch, "floor")
    subprocess.check_call(["cc", "-O2", "-o", out, os.path.join(HERE, "floor.c")])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("HINGEWORK_BIN", os.path.join(HERE, "..", "build")))
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--keys", type=int, default=1000)
    parser.add_argument("--starts", type=int, default=21)
    parser.add_argument("--line", choices=["pty", "socket", "both"], default="both")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    os.environ["HINGEWORK_BIN"] = args.bin

    scratch = tempfile.mkdtemp(prefix="hingework-bench-")
    try:
        screens = {"MENU": d.screen("THE MENU", 2000), "82": d.screen("OPENING", 2000), "1": ansi_screen(MIB)}
        node = d.Node(screens=screens)
        door = Subject("door", [d.door_binary(), node.config_path, "/FD"], node.dir, None)
        floor = Subject("floor", [find_floor(args.bin, scratch), os.path.join(node.dir, "1")], node.dir, None)
        lines = ["pty", "socket"] if args.line == "both" else [args.line]
        print("door %s, floor %s; idle %g s, %d keys, %d starts" % (door.argv[0], floor.argv[0], args.idle,
                                                                    args.keys, args.starts))
        all_met = True
        for line in lines:
            door_figures, floor_figures = measure(door, floor, line, args, len(screens["1"]))
            all_met &= report(line, door_figures, floor_figures)
        if d.written_back_ok(node, minutes=range(0, 61)) is not None:
            print("the drop file after the runs: %s" % d.written_back_ok(node, minutes=range(0, 61)))
            all_met = False
        node.remove()
        print("\nall goals met" if all_met else "\nsome goals missed")
        return 0 if all_met else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
