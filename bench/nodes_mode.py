"""Many nodes on one machine, as door servers run them: N doors at once, each
on its own pty (its controlling terminal) with its own node directory and
drop file, all taken to the menu, idle there for --idle seconds (the
re-initialisation window at 50-55 s of idle time and two status refreshes
fall inside 60 s), then every caller hangs up at once. Reports the CPU and
wake-ups of all of them together, averaged over the idle span, and how long
until the last one exited; every drop file must be written back and nothing
logged. Before starting it checks what N nodes need of the machine and says
what to raise when it is short."""

import os
import resource
import selectors
import time

import line_rig as rig
from line_rig import d

# The goals for 1000 nodes, scaled to N.
CPU_PCT_PER_NODE = 1.0 / 1000
WAKES_PER_NODE = 100.0 / 1000
EXIT_WITHIN_S = 2.0
# What one idle node holds: a static binary's pages are mostly shared.
MEMORY_PER_NODE_KIB = 4096


def read_number(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def meminfo(key):
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def shortfalls(n):
    """What N nodes need of this machine and it lacks, as lines to print.
    Raises the soft limit on open files where the hard one allows."""
    short = []
    # The harness keeps each caller's end of a pty, and a few of its own.
    files = n + 64
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < files:
        if hard == resource.RLIM_INFINITY or hard >= files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, hard))
        else:
            short.append("open files: %d needed, the hard limit is %d (ulimit -Hn %d as root, or nofile in "
                         "/etc/security/limits.conf)" % (files, hard, files))
    pty_max = read_number("/proc/sys/kernel/pty/max")
    pty_used = read_number("/proc/sys/kernel/pty/nr") or 0
    if pty_max is not None and pty_max - pty_used < n:
        short.append("ptys: %d needed, %d of %d free (sysctl -w kernel.pty.max=%d)" %
                     (n, pty_max - pty_used, pty_max, pty_used + n + 64))
    soft, _ = resource.getrlimit(resource.RLIMIT_NPROC)
    if soft != resource.RLIM_INFINITY and soft < n + 256:
        short.append("processes: %d needed, the limit is %d (ulimit -u %d)" % (n + 256, soft, n + 256))
    pid_max = read_number("/proc/sys/kernel/pid_max")
    if pid_max is not None and pid_max < n + 1024:
        short.append("process ids: pid_max is %d (sysctl -w kernel.pid_max=%d)" % (pid_max, n + 4096))
    available = meminfo("MemAvailable")
    if available < n * MEMORY_PER_NODE_KIB:
        short.append("memory: about %d MiB needed, %d MiB available" % (n * MEMORY_PER_NODE_KIB // 1024,
                                                                       available // 1024))
    return short


def start(nodes):
    runs = []
    # Node numbers as a BBS gives them, one each: the console's name is the node's.
    for number, node in enumerate(nodes, 1):
        with open(node.stderr_path, "ab") as stderr:
            runs.append(rig.Run([d.door_binary(), node.config_path, "/FD", "--node", str(number)], "pty", node.dir,
                                stderr=stderr))
    return runs


def all_to_menu(runs, timeout):
    """Answers every door's questions up to the menu prompt, all at once."""
    selector = selectors.DefaultSelector()
    step = {}
    for r in runs:
        selector.register(r.caller, selectors.EVENT_READ, r)
        step[r.caller] = 0
    waiting = len(runs)
    deadline = time.monotonic() + timeout
    while waiting:
        if time.monotonic() > deadline:
            raise RuntimeError("%d of %d doors never reached the menu" % (waiting, len(runs)))
        for key, _ in selector.select(timeout=1.0):
            r = key.data
            if not r.read_some(0):
                raise RuntimeError("a door ended on the way to the menu (pid %d)" % r.proc.pid)
            while step[r.caller] < len(rig.TO_MENU):
                needle, answer = rig.TO_MENU[step[r.caller]]
                at = r.buf.find(needle, r.mark)
                if at < 0:
                    break
                r.mark = at + len(needle)
                if answer:
                    r.send(answer)
                step[r.caller] += 1
            if step[r.caller] == len(rig.TO_MENU):
                selector.unregister(r.caller)
                waiting -= 1
    selector.close()


def hang_up_all(runs):
    """Closes every caller's end at once; seconds until the last door exited
    and the exit statuses by process id."""
    by_pid = {r.proc.pid: r for r in runs}
    t = time.perf_counter()
    for r in runs:
        os.close(r.caller)
        r.caller = -1
    statuses = {}
    while len(statuses) < len(by_pid):
        pid, status = os.waitpid(-1, 0)
        if pid in by_pid:
            statuses[pid] = status
            by_pid[pid].proc.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - t, statuses


def run(args):
    n = args.nodes
    short = shortfalls(n)
    if short:
        print("%d nodes need more than this machine allows:" % n)
        for line in short:
            print("  " + line)
        return False

    screens = {"MENU": d.screen("THE MENU", 2000), "82": d.screen("OPENING", 2000), "1": d.screen("ONE", 2000)}
    # Each node's DOOR.SYS names its node (line 4), as the BBS writes it.
    nodes = [d.Node(screens=screens, drop_bytes=d.door_sys_bytes(d.DOOR_SYS[:3] + [str(i)] + d.DOOR_SYS[4:]))
             for i in range(1, n + 1)]
    runs = []
    try:
        t = time.monotonic()
        runs = start(nodes)
        all_to_menu(runs, timeout=60 + n * 0.05)
        print("%d doors started and at the menu in %.1f s; idle %g s" % (n, time.monotonic() - t, args.idle))

        before = [(r.cpu_ns(), r.wakes()) for r in runs]
        t0 = time.monotonic()
        time.sleep(args.idle)
        span = time.monotonic() - t0
        ended = [r for r in runs if r.proc.poll() is not None]
        if ended:
            raise RuntimeError("%d doors ended while idle" % len(ended))
        cpu = sum(r.cpu_ns() - b[0] for r, b in zip(runs, before))
        wakes = [r.wakes() - b[1] for r, b in zip(runs, before)]

        exit_s, statuses = hang_up_all(runs)
        failures = []
        for node, r in zip(nodes, runs):
            why = d.written_back_ok(node, minutes=range(0, 61))
            if statuses[r.proc.pid] != 0:
                why = "exit status %r" % os.waitstatus_to_exitcode(statuses[r.proc.pid])
            elif node.error_log() or node.stderr():
                why = "logged %r" % (node.error_log() or node.stderr())[:200]
            if why:
                failures.append((node.dir, why))
    finally:
        for r in runs:
            r.kill()

    cpu_pct = cpu / (span * 1e9) * 100
    wakes_per_s = sum(wakes) / span
    rows = [
        ("CPU of all nodes (share of one core)", cpu_pct, "%", n * CPU_PCT_PER_NODE),
        ("wake-ups of all nodes per second", wakes_per_s, "/s", n * WAKES_PER_NODE),
        ("  all wake-ups in the span", sum(wakes), "", None),
        ("  per node: most wake-ups in the span", max(wakes), "", None),
        ("  per node: fewest", min(wakes), "", None),
        ("hang-up of all to the last exit", exit_s, "s", EXIT_WITHIN_S),
        ("doors not ended cleanly, written back", len(failures), "", 0),
    ]
    print("\n%d nodes on ptys, idle %.3f s:" % (n, span))
    all_met = True
    for label, value, unit, below in rows:
        ok = below is None or (value <= below if below == 0 else value < below)
        all_met &= ok
        goal = "" if below is None else ("= 0" if below == 0 else "< %g %s" % (below, unit))
        print("  %-40s %10.6g %-2s %s %s" % (label, value, unit, goal, "" if below is None else
                                             ("ok" if ok else "MISSED")))
    for where, why in failures[:10]:
        print("  %s: %s" % (where, why))
    for node in nodes:
        node.remove()
    return all_met
