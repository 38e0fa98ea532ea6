"""Many nodes on one machine, as door servers run them: N doors at once, each
on its own pty (its controlling terminal) with its own node directory and
drop file, and beside them N floors (floor.c, each on a pty of its own).
Each door's questions are answered as they come while the rest are still
being started (a door waits 2 x 2 s for the answer to its ANSI probe), so
every one reaches the menu however many there are and however busy the
machine. They idle there for --idle seconds (the re-initialisation window
at 50-55 s of idle time falls inside), then --elsewhere seconds while
`zentharo --nodes` and `--attach` run for another session and with no
console variable set ("--nodes elsewhere" in the table: they report on none
of these doors, so they must wake none); then every caller hangs up at once, the doors' and then the floors'.
Reports the CPU and wake-ups of all of them together, averaged over each
span, and how long until the last one exited; every drop file must be
written back and nothing logged. --runs times (3), the median of the runs
and their spread, the floors' figures beside the doors'. Before starting
it checks what N nodes need of the machine and says what to raise when it
is short."""

import os
import resource
import selectors
import tempfile
import time

import figures as f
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
        with open(path) as f_:
            return int(f_.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def meminfo(key):
    with open("/proc/meminfo") as f_:
        for line in f_:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def shortfalls(n):
    """What N nodes and N floors need of this machine and it lacks, as lines
    to print. Raises the soft limit on open files where the hard one allows."""
    short = []
    # Each program's pty (both ends while it starts) and a pidfd at the end.
    files = 2 * n * 3 + 64
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < files:
        if hard == resource.RLIM_INFINITY or hard >= files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, hard))
        else:
            short.append("open files: %d needed, the hard limit is %d (ulimit -Hn %d as root, or nofile in "
                         "/etc/security/limits.conf)" % (files, hard, files))
    pty_max = read_number("/proc/sys/kernel/pty/max")
    pty_used = read_number("/proc/sys/kernel/pty/nr") or 0
    if pty_max is not None and pty_max - pty_used < 2 * n:
        short.append("ptys: %d needed, %d of %d free (sysctl -w kernel.pty.max=%d)" %
                     (2 * n, pty_max - pty_used, pty_max, pty_used + 2 * n + 64))
    soft, _ = resource.getrlimit(resource.RLIMIT_NPROC)
    if soft != resource.RLIM_INFINITY and soft < 2 * n + 256:
        short.append("processes: %d needed, the limit is %d (ulimit -u %d)" % (2 * n + 256, soft, 2 * n + 256))
    pid_max = read_number("/proc/sys/kernel/pid_max")
    if pid_max is not None and pid_max < 2 * n + 1024:
        short.append("process ids: pid_max is %d (sysctl -w kernel.pid_max=%d)" % (pid_max, 2 * n + 4096))
    available = meminfo("MemAvailable")
    if available < n * MEMORY_PER_NODE_KIB:
        short.append("memory: about %d MiB needed, %d MiB available" % (n * MEMORY_PER_NODE_KIB // 1024,
                                                                       available // 1024))
    return short


class Program(rig.Counters):
    """A door or a floor on its pty, and how far it is on the way to its menu."""

    def __init__(self, argv, cwd, stderr_path, is_door):
        pid, self.caller, self.door_side = rig.spawn_on_pty(argv, cwd, dict(os.environ), stderr_path)
        rig.Counters.__init__(self, pid)
        os.set_blocking(self.caller, False)
        self.is_door = is_door
        self.buf = bytearray()
        self.mark = 0
        self.step = 0
        self.exit_status = None

    def at_menu(self):
        return self.step == (len(rig.TO_MENU) if self.is_door else 1)

    def take(self):
        """Reads what came and answers what it asks; False once it is gone."""
        try:
            data = os.read(self.caller, 1 << 16)
        except BlockingIOError:
            return True
        except OSError:
            return False  # EIO: no program on the other end
        if not data:
            return False
        if self.door_side >= 0:
            # It has the pty open now: the caller's end no longer needs our copy.
            os.close(self.door_side)
            self.door_side = -1
        self.buf += data
        if not self.is_door:
            self.step = 1
        while not self.at_menu():
            needle, answer = rig.TO_MENU[self.step]
            at = self.buf.find(needle, self.mark)
            if at < 0:
                break
            self.mark = at + len(needle)
            if answer:
                os.write(self.caller, answer)
            self.step += 1
        if self.at_menu():
            self.buf = bytearray()
            self.mark = 0
        return True

    def close_line(self):
        for fd in (self.caller, self.door_side):
            if fd >= 0:
                os.close(fd)
        self.caller = self.door_side = -1

    def kill(self):
        if self.exit_status is None:
            try:
                os.kill(self.pid, 9)
                self.exit_status = os.waitpid(self.pid, 0)[1]
            except (ProcessLookupError, ChildProcessError):
                pass
        self.close_line()


def start_all(nodes, floor, floor_dir, timeout):
    """Starts a door on each node and a floor beside it, answering each
    one's questions as they come; returns the programs once all are at their
    menu (or raises, saying how many were not and what they were told)."""
    selector = selectors.DefaultSelector()
    doors, floors = [], []
    waiting = set()

    def serve(wait):
        for key, _ in selector.select(timeout=wait):
            p = key.data
            if not p.take():
                selector.unregister(p.caller)
                waiting.discard(p)
                raise RuntimeError("a %s ended on the way to the menu (pid %d): %r" %
                                   ("door" if p.is_door else "floor", p.pid, bytes(p.buf[-200:])))
            if p.at_menu():
                selector.unregister(p.caller)
                waiting.discard(p)

    try:
        for number, node in enumerate(nodes, 1):
            # Node numbers as a BBS gives them, one each: the console's name is the node's.
            door = Program([d.door_binary(), node.config_path, "/FD", "--node", str(number)], node.dir,
                           node.stderr_path, True)
            floor_program = Program([floor], floor_dir, os.devnull, False)
            for p in (door, floor_program):
                selector.register(p.caller, selectors.EVENT_READ, p)
                waiting.add(p)
            doors.append(door)
            floors.append(floor_program)
            serve(0)
        deadline = time.monotonic() + timeout
        while waiting:
            if time.monotonic() > deadline:
                told = sum(1 for p in waiting if d.NEEDS_ANSI in p.buf)
                raise RuntimeError("%d of %d doors and floors never reached the menu (%d told %r)" %
                                   (len(waiting), 2 * len(nodes), told, d.NEEDS_ANSI))
            serve(1.0)
    except BaseException:
        for p in doors + floors:
            p.kill()
        raise
    finally:
        selector.close()
    return doors, floors


def idle(groups, seconds, meanwhile=None):
    """For each group of programs, (CPU share of one core in %, wake-ups a
    second, each one's wake-ups) of all of them together over `seconds`,
    while `meanwhile` runs."""
    before = [[(p.cpu_ns(), p.wakes()) for p in group] for group in groups]
    t0 = time.monotonic()
    if meanwhile:
        meanwhile(seconds)
    else:
        time.sleep(seconds)
    span = time.monotonic() - t0
    out = []
    for group, was in zip(groups, before):
        now = [(p.cpu_ns(), p.wakes()) for p in group]
        cpu = sum(a[0] - b[0] for a, b in zip(now, was))
        wakes = [a[1] - b[1] for a, b in zip(now, was)]
        out.append((cpu / (span * 1e9) * 100, sum(wakes) / span, wakes))
    return out


def hang_up_all(programs):
    """Closes every caller's end at once; seconds until the last one exited.
    Each end is watched on a pidfd, so the moment is the kernel's."""
    selector = selectors.DefaultSelector()
    watched = {}
    for p in programs:
        fd = os.pidfd_open(p.pid)
        watched[fd] = p
        selector.register(fd, selectors.EVENT_READ, p)
    t = time.perf_counter()
    for p in programs:
        p.close_line()
    last = t
    deadline = time.monotonic() + 60
    while watched:
        if time.monotonic() > deadline:
            raise RuntimeError("%d did not end within a minute of the hang-up" % len(watched))
        for key, _ in selector.select(timeout=1.0):
            last = time.perf_counter()
            selector.unregister(key.fd)
            os.close(key.fd)
            p = watched.pop(key.fd)
            p.exit_status = os.waitpid(p.pid, 0)[1]
    selector.close()
    return last - t


def one_run(nodes, args, floor_dir):
    """One run's figures: {figure: (the doors', the floors')}, and what went wrong."""
    for node in nodes:
        with open(node.drop_path, "wb") as out:
            out.write(node.drop_bytes)
        for leftover in ("HINGWK.ERR", "stderr.txt"):
            try:
                os.unlink(os.path.join(node.dir, leftover))
            except FileNotFoundError:
                pass
    n = len(nodes)
    fig = {}
    notes = []
    t = time.monotonic()
    doors, floors = start_all(nodes, args.floor, floor_dir, timeout=60 + n * 0.05)
    elsewhere = None
    try:
        fig["to_menu_s"] = (time.monotonic() - t, None)
        fig["at_menu"] = (sum(1 for p in doors if p.at_menu()), sum(1 for p in floors if p.at_menu()))
        print("  %d doors and %d floors started, all at the menu in %.1f s" % (n, n, fig["to_menu_s"][0]),
              flush=True)
        for key in ("quiet", "elsewhere"):
            seconds = args.idle if key == "quiet" else args.elsewhere
            if seconds <= 0:
                continue
            if key == "elsewhere":
                elsewhere = rig.Elsewhere()
            door, floor = idle([doors, floors], seconds, elsewhere.during if elsewhere else None)
            fig["cpu_" + key] = (door[0], floor[0])
            fig["wakes_" + key] = (door[1], floor[1])
            fig["most_" + key] = (max(door[2]), max(floor[2]))
            fig["woken_" + key] = (sum(1 for w in door[2] if w), sum(1 for w in floor[2] if w))
        ended = [p for p in doors + floors if os.waitpid(p.pid, os.WNOHANG)[0]]
        if ended:
            raise RuntimeError("%d ended while idle" % len(ended))
        fig["exit_s"] = (hang_up_all(doors), hang_up_all(floors))
        unclean = 0
        for node, p in zip(nodes, doors):
            why = d.written_back_ok(node, minutes=range(0, 61))
            if os.waitstatus_to_exitcode(p.exit_status) != 0:
                why = "exit status %r" % os.waitstatus_to_exitcode(p.exit_status)
            elif node.error_log() or node.stderr():
                why = "logged %r" % (node.error_log() or node.stderr())[:200]
            if why:
                unclean += 1
                notes.append("%s: %s" % (node.dir, why))
        fig["unclean"] = (unclean, None)
        if elsewhere:
            fig["elsewhere_runs"] = (sum(elsewhere.runs.values()), None)
            notes += elsewhere.failures
            print("  meanwhile elsewhere: %d --nodes and %d --attach runs" % (elsewhere.runs["--nodes"],
                                                                            elsewhere.runs["--attach"]))
    finally:
        if elsewhere:
            elsewhere.close()
        for p in doors + floors:
            p.kill()
    return fig, notes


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
    floor_dir = tempfile.mkdtemp(prefix="hingework-floors-")
    print("%d doors and %d floors on ptys, %d runs; idle %g s, then %g s with --nodes and --attach elsewhere; door %s"
          % (n, n, args.runs, args.idle, args.elsewhere, d.door_binary()))
    runs, loads, failed = [], [], []
    try:
        for i in range(args.runs):
            loads.append(rig.load())
            print("run %d of %d, load %.2f at its start" % (i + 1, args.runs, loads[-1]), flush=True)
            try:
                fig, notes = one_run(nodes, args, floor_dir)
                runs.append(fig)
                for note in notes[:10]:
                    print("  " + note)
                failed += notes
            except RuntimeError as failure:
                print("  failed: %s" % failure)
                failed.append(str(failure))
    finally:
        for node in nodes:
            node.remove()
        os.rmdir(floor_dir)
    if not runs:
        return False

    def row(label, unit, key, goal=None, **kw):
        return f.Row(label, unit, [r[key][0] for r in runs], [r[key][1] for r in runs], goal, **kw)

    rows = [
        row("doors that reached the menu", "", "at_menu", ("at least", n)),
        row("all started and at the menu", "s", "to_menu_s", summary=True),
        row("CPU of all (share of one core)", "%", "cpu_quiet", ("at most", n * CPU_PCT_PER_NODE)),
        row("wake-ups of all a second", "/s", "wakes_quiet", ("at most", n * WAKES_PER_NODE)),
        row("  the most of one in the span", "", "most_quiet"),
        row("  how many woke in the span", "", "woken_quiet"),
    ]
    if args.elsewhere > 0:
        rows += [
            row("CPU of all, --nodes elsewhere", "%", "cpu_elsewhere", ("at most", n * CPU_PCT_PER_NODE)),
            row("wake-ups of all a second, --nodes elsewhere", "/s", "wakes_elsewhere",
                ("at most", n * WAKES_PER_NODE)),
            row("  the most of one in the span", "", "most_elsewhere", summary=True),
            row("  how many woke in the span", "", "woken_elsewhere"),
            row("runs of --nodes and --attach elsewhere", "", "elsewhere_runs", summary=True),
        ]
    rows += [
        row("hang-up of all to the last exit", "s", "exit_s", ("at most", EXIT_WITHIN_S)),
        row("doors not ended cleanly, written back", "", "unclean", ("at most", 0)),
    ]
    all_met = f.print_table("%d nodes on ptys" % n, rows, loads)
    return all_met and not failed
