#!/usr/bin/env python3
"""The real door against what a broken BBS set-up or a hostile file gives it:
a forgotten /FD, drop files and configuration files that are devices,
FIFOs, endless, empty or cut short, a drop file swapped for a link, replaced
or removed during the session, links another user planted at the drop
file's or the log's name, a FIFO as a screen file, what a killed writer left
beside the drop file, --node over the drop file's node, and keys typed while
the idle re-initialisation has the line closed. Nothing may hang, grow
without bound, act on a device, write any file but the one read, or give
the caller the sysop's console.

Each case runs in its own node directory; the cases run in parallel. A hang
is a hang: the time-outs are generous, never tight timings."""

import fcntl
import os
import resource
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

# What terminals send for the sysop's keys (F5 first: a shell).
SYSOP_KEYS = [b"\x1b[15~", b"\x1b[[E", b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1b[H", b"\x1bOR",
              b"\x1bOS", b"\x1b[18~", b"\x1b[19~", b"\x1b[20~", b"\x1b[21~", b"\x1bx", b"\x1bn"]


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def log_line_of(node):
    log = node.error_log()
    check(log.count(b"\r\n") == 1 and log.endswith(b"\r\n"), "one line in HINGWK.ERR: %r" % log)
    return log[:-2]


def ends_with_status(door, status, timeout=20.0):
    """The door ends by itself with `status`; a door still running after the
    time-out is told to go (SIGTERM) and must go."""
    try:
        code = door.wait(timeout=timeout)
    except AssertionError:
        raise AssertionError("the door hung")
    check(code == status, "exit status %r, not %r; stderr %r" % (code, status, door.node.stderr()))


def forgotten_fd(_):
    """A BBS hands the caller over on fd 0/1 but forgot /FD, with a DOOR.SYS
    naming COM1 and no HINGEWORK_COM1: the door ends before it draws or
    reads anything there, and none of the caller's keys reaches a shell."""
    node = d.Node()
    marker = os.path.join(node.dir, "shell-ran")
    shell = os.path.join(node.dir, "shell.sh")
    with open(shell, "w") as f:
        f.write("#!/bin/sh\ntouch '%s'\n" % marker)
    os.chmod(shell, 0o755)
    door = d.Door(node, "fd-pty", args=[node.config_path], env={"SHELL": shell})
    try:
        for keys in SYSOP_KEYS:
            door.send(keys)
        door.send(b"\r")
        code = door.wait(timeout=10)
        check(code == 5, "exit status %r" % code)
        door.pump(0.2)
        # The pty itself echoes the keys (^[ for ESC): the door, which never
        # touched it, left it cooked. Anything the door drew would hold ESC.
        check(b"\x1b" not in door.received and b"HOME=Help" not in door.received,
              "drawn on the caller's pty: %r" % bytes(door.received[:200]))
        check(not os.path.exists(marker), "a shell ran")
        err = node.stderr()
        check(b"/FD" in err and b"HINGEWORK_COM1" in err and err.count(b"\n") == 1, "stderr: %r" % err)
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  68  in Line 21  ON ") and
              b" HINGEWORK_COM1 - Device unavailable: no device for COM1: start the door with /FD " in line,
              "the log line: %r" % line)
        check(node.drop() == node.drop_bytes, "the drop file was touched")
    finally:
        door.close()
        node.remove()


def make_device(path):
    """A character device node like /dev/null, in the node directory (never
    the machine's own); None when this user may not make one."""
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return path
    except PermissionError:
        return None


def drop_file_linked_to_a_device(_):
    node = d.Node()
    device = make_device(os.path.join(node.dir, "null"))
    try:
        if device is None:
            print("skip: mknod needs CAP_MKNOD")
            return
        os.unlink(node.drop_path)
        os.symlink("null", node.drop_path)
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 4)
        finally:
            door.close()
        check(stat.S_ISCHR(os.stat(device).st_mode), "the device is not a device any more")
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  75  in Line 30  ON ") and
              line.endswith(b"/DOOR.SYS - Path/File access error: a device, not a regular file"),
              "the log line: %r" % line)
    finally:
        node.remove()


def drop_file_swapped_for_a_device_link(_):
    """A regular DOOR.SYS at the start, a link to a device at the end: the
    write-back fails through the error trap, and the device stays."""
    node = d.Node()
    device = make_device(os.path.join(node.dir, "null"))
    try:
        if device is None:
            print("skip: mknod needs CAP_MKNOD")
            return
        door = d.Door(node, "fd-socket")
        try:
            door.to_menu()
            os.unlink(node.drop_path)
            os.symlink("null", node.drop_path)
            door.send(b"Q\r")
            ends_with_status(door, 6)
        finally:
            door.close()
        check(stat.S_ISCHR(os.stat(device).st_mode), "the device was replaced")
        check(os.path.islink(node.drop_path), "the link was replaced")
        check(node.leftovers() == [], "left %r" % node.leftovers())
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  75  in Line 9919  ON ") and
              line.endswith(b"/DOOR.SYS - Path/File access error: replaced since it was read"),
              "the log line: %r" % line)
    finally:
        node.remove()


# Another local user, as far as the files are concerned: links are made by
# root here and given away.
OTHER_UID = 65534


def as_root():
    if os.geteuid() != 0:
        print("skip: a link another user owns needs root to make")
        return False
    return True


class Victim:
    """A file of root's, mode 0600 in a 0700 directory, that nothing may
    touch; it reads as a usable DOOR.SYS, so only the link rule keeps the
    door from using it."""

    def __init__(self):
        import tempfile
        self.dir = tempfile.mkdtemp(prefix="hingework-victim-")
        self.path = os.path.join(self.dir, "secret")
        self.bytes = d.door_sys_bytes(["ROOT'S OWN" if n == 10 else line for n, line in enumerate(d.DOOR_SYS, 1)])
        with open(self.path, "wb") as f:
            f.write(self.bytes)
        os.chmod(self.path, 0o600)
        self.stat = os.stat(self.path)

    def check_untouched(self):
        with open(self.path, "rb") as f:
            check(f.read() == self.bytes, "the victim file was written")
        now = os.stat(self.path)
        check((now.st_ino, now.st_mtime_ns, now.st_mode) == (self.stat.st_ino, self.stat.st_mtime_ns, self.stat.st_mode),
              "the victim file was replaced or changed")
        check(os.listdir(self.dir) == ["secret"], "beside the victim: %r" % os.listdir(self.dir))

    def remove(self):
        os.unlink(self.path)
        os.rmdir(self.dir)


def plant_link(target, path, uid=OTHER_UID):
    """A link at `path` as a user who may write the node directory makes
    it: the directory opened up to everyone, the link theirs."""
    os.chmod(os.path.dirname(path), 0o777)
    if os.path.lexists(path):
        os.unlink(path)
    os.symlink(target, path)
    os.lchown(path, uid, uid)


def one_stderr_line(node, *parts):
    err = node.stderr()
    check(err.count(b"\n") == 1 and all(p in err for p in parts), "stderr: %r" % err)


def link_planted_at_the_start(_):
    """DOOR.SYS is another user's link to root's file: refused before it is
    read (status 4), the caller and the console shown nothing of it."""
    if not as_root():
        return
    node, victim = d.Node(), Victim()
    try:
        plant_link(victim.path, node.drop_path)
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 4)
            door.pump(0.2)
            check(b"ROOT'S OWN" not in door.received, "the caller saw the victim's lines")
        finally:
            door.close()
        victim.check_untouched()
        check("ROOT'S OWN" not in node.console(), "the console showed the victim's lines")
        one_stderr_line(node, b"a link another user owns", node.drop_path.encode())
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  75  in Line 30  ON ") and
              line.endswith(node.drop_path.encode() + b" - Path/File access error: a link another user owns"),
              "the log line: %r" % line)
    finally:
        node.remove()
        victim.remove()


def link_swapped_in_during_the_session(_):
    """DOOR.SYS read as a regular file, then replaced by another user's link
    to root's file: the write-back refuses (status 6), writes nothing, and
    says so once on standard error and once in the log."""
    if not as_root():
        return
    node, victim = d.Node(), Victim()
    try:
        door = d.Door(node, "fd-socket")
        try:
            door.to_menu()
            plant_link(victim.path, node.drop_path)
            door.send(b"Q\r")
            ends_with_status(door, 6)
        finally:
            door.close()
        victim.check_untouched()
        check(os.path.islink(node.drop_path), "the link was replaced")
        check(node.leftovers() == [], "left %r" % node.leftovers())
        one_stderr_line(node, b"replaced since it was read", node.drop_path.encode())
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  75  in Line 9919  ON ") and
              line.endswith(node.drop_path.encode() + b" - Path/File access error: replaced since it was read"),
              "the log line: %r" % line)
    finally:
        node.remove()
        victim.remove()


def link_at_the_log_name(_):
    """HINGWK.ERR is another user's link to root's file: a failure (here a
    missing drop file) is said on standard error only, and that the log
    could not be written, and where."""
    if not as_root():
        return
    node, victim = d.Node(), Victim()
    try:
        os.unlink(node.drop_path)
        plant_link(victim.path, node.err_path)
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 4)
        finally:
            door.close()
        victim.check_untouched()
        check(os.path.islink(node.err_path), "the log's link was replaced")
        err = node.stderr().split(b"\n")
        check(len(err) == 3 and b"File not found" in err[0] and node.drop_path.encode() in err[0] and
              err[1] == b"ZENTHARO: the error log " + node.err_path.encode() +
              b" cannot be written: Path/File access error: a link another user owns", "stderr: %r" % err)
    finally:
        node.remove()
        victim.remove()


def drop_file_replaced_or_removed(how):
    """The BBS puts the next caller's DOOR.SYS in place (or removes the old
    one) while the door still runs: the old caller's figures go nowhere,
    status 6, one line each on standard error and in the log."""
    node = d.Node()
    next_caller = d.door_sys_bytes(["NEXT CALLER" if n == 10 else line for n, line in enumerate(d.DOOR_SYS, 1)])
    try:
        door = d.Door(node, "fd-socket")
        try:
            door.to_menu()
            if how == "replaced":
                with open(node.drop_path + ".new", "wb") as f:
                    f.write(next_caller)
                os.rename(node.drop_path + ".new", node.drop_path)
            else:
                os.unlink(node.drop_path)
            door.send(b"Q\r")
            ends_with_status(door, 6)
        finally:
            door.close()
        if how == "replaced":
            check(node.drop() == next_caller, "the next caller's DOOR.SYS was written")
        else:
            check(not os.path.lexists(node.drop_path), "DOOR.SYS was made again")
        check(node.leftovers() == [], "left %r" % node.leftovers())
        why = b"%s since it was read" % how.encode()
        one_stderr_line(node, why, node.drop_path.encode())
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  75  in Line 9919  ON ") and
              line.endswith(node.drop_path.encode() + b" - Path/File access error: " + why), "the log line: %r" % line)
    finally:
        node.remove()


def short_drop_file(_):
    """A DOOR.SYS cut off after 10 lines (a full disk, a read racing the
    BBS's write): unusable, status 4, a line saying where it ends, and the
    file left as it was, not filled up with zeros."""
    node = d.Node(drop_bytes=d.door_sys_bytes(d.DOOR_SYS[:10]))
    try:
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 4)
        finally:
            door.close()
        check(node.drop() == node.drop_bytes, "the short DOOR.SYS was rewritten: %r" % node.drop()[:200])
        one_stderr_line(node, node.drop_path.encode() + b" ends at line 10, before the minutes left on line 19")
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  62  in Line 30  ON ") and
              line.endswith(b"/DOOR.SYS - Input Past End: ends at line 10, before the minutes left on line 19"),
              "the log line: %r" % line)
    finally:
        node.remove()


def node_option_keeps_the_node_line(_):
    """--node 7 names the session's node; DOOR.SYS still says node 1 when it
    goes back, as every line but the minutes left."""
    node = d.Node()
    try:
        renames = d.Renames(node.dir)
        door = d.Door(node, "fd-socket", args=[node.config_path, "/FD", "--node", "7"])
        try:
            door.to_menu()
            door.send(b"Q\r")
            ends_with_status(door, 0)
            reason = d.written_back_ok(node, renames)
            check(reason is None, "write-back: %s" % reason)
        finally:
            door.close()
            renames.close()
        check("\n7 (38400E) JOHN DOE" in node.console(), "the status line does not show node 7")
    finally:
        node.remove()


def spawn_measured(node, args, limit_address_space):
    """The door on a socket pair, and its peak resident size in KiB (VmHWM,
    read while it runs: every refusal here pauses on its message before the
    door ends, and rusage would count the forked test runner instead)."""
    import socket
    ours, theirs = socket.socketpair()

    def limits():
        if limit_address_space:
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))

    env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    with open(node.stderr_path, "ab") as err:
        proc = subprocess.Popen([d.door_binary()] + args, cwd=node.dir, env=env, stdin=theirs, stdout=theirs,
                                stderr=err, preexec_fn=limits, start_new_session=True, close_fds=True)
    theirs.close()
    deadline = time.monotonic() + 20 * d.slowness()
    peak = 0
    door_image = os.path.realpath(d.door_binary())
    while proc.poll() is None:
        try:
            if os.path.realpath("/proc/%d/exe" % proc.pid) == door_image:
                with open("/proc/%d/status" % proc.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        if time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            raise AssertionError("the door hung")
        time.sleep(0.02)
    ours.close()
    return proc.returncode, peak


def endless_files(_):
    """/dev/zero as the drop file and as the configuration file, and a
    configuration file of 64 MiB without a line end: refused at once, with
    the memory the door needs anyway. The sanitizer build cannot run under
    an address-space limit and its own memory is no measure."""
    plain = d.slowness() == 1.0
    peaks = []
    cases = [("zero drop file", 4, "drop"), ("zero configuration", 3, "config"), ("huge configuration", 3, "huge")]
    for what, status, kind in cases:
        node = d.Node()
        try:
            args = [node.config_path, "/FD"]
            if kind == "drop":
                os.unlink(node.drop_path)
                os.symlink("/dev/zero", node.drop_path)
            elif kind == "config":
                os.unlink(node.config_path)
                os.symlink("/dev/zero", node.config_path)
            else:
                with open(node.config_path, "wb") as f:
                    f.truncate(64 << 20)
            code, peak_kib = spawn_measured(node, args, plain)
            check(code == status, "%s: exit status %r; stderr %r" % (what, code, node.stderr()))
            check(node.drop() == node.drop_bytes if kind != "drop" else True, "%s: drop file touched" % what)
            peaks.append(peak_kib)
            if plain:
                check(peak_kib < 8 * 1024, "%s: peak resident size %d KiB" % (what, peak_kib))
        finally:
            node.remove()
    print("   peak resident sizes: %s KiB" % ", ".join(str(p) for p in peaks))


def fifo_configuration(_):
    node = d.Node()
    try:
        os.unlink(node.config_path)
        os.mkfifo(node.config_path)
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 3)
        finally:
            door.close()
        line = log_line_of(node)
        check(b"75  in Line 10 " in line and
              line.endswith(b"/zentharo.cfg - Path/File access error: a FIFO, not a regular file"),
              "HINGWK.ERR: %r" % line)
    finally:
        node.remove()


def fifo_drop_file(_):
    node = d.Node()
    try:
        os.unlink(node.drop_path)
        os.mkfifo(node.drop_path)
        door = d.Door(node, "fd-pty")
        try:
            ends_with_status(door, 4)
        finally:
            door.close()
        check(stat.S_ISFIFO(os.stat(node.drop_path).st_mode), "the FIFO was replaced")
    finally:
        node.remove()


def fifo_screen_file(transport):
    """A FIFO as screen 1 is "File not found!", and the hang-up that follows
    ends the door as at any menu."""
    node = d.Node(screens={"MENU": d.screen("THE MENU"), "82": d.screen("OPENING")})
    try:
        os.mkfifo(os.path.join(node.dir, "1"))
        renames = d.Renames(node.dir)
        door = d.Door(node, transport)
        try:
            door.to_menu()
            door.send(b"1\r")
            door.expect(b"File not found!")
            door.expect(d.MENU_PROMPT)
            door.hang_up()
            ends_with_status(door, 0)
            reason = d.written_back_ok(node, renames)
            check(reason is None, "write-back: %s" % reason)
        finally:
            door.close()
            renames.close()
    finally:
        node.remove()


def empty_drop_file(_):
    node = d.Node(drop_bytes=b"")
    try:
        door = d.Door(node, "fd-socket")
        try:
            ends_with_status(door, 4)
        finally:
            door.close()
        check(node.drop() == b"", "the empty DOOR.SYS was rewritten: %r" % node.drop()[:100])
        # "Error reading System File!!" during the pause, then the error screen.
        check("Input Past End" in node.console(), "no empty-file report: %r" % node.console())
        line = log_line_of(node)
        check(line.startswith(b"Hingework: ERROR #  62  in Line 30  ON ") and
              line.endswith(b"/DOOR.SYS - Input Past End: the file is empty"), "the log line: %r" % line)
        check(b"DOOR.SYS" in node.stderr(), "stderr: %r" % node.stderr())
    finally:
        node.remove()


def stale_temporaries(_):
    """What a killed writer left beside the drop file is removed at start-up;
    a temporary another writer holds locked is left alone."""
    node = d.Node()
    try:
        stale = os.path.join(node.dir, ".DOOR.SYS.999999.0.tmp")
        held = os.path.join(node.dir, ".DOOR.SYS.999998.3.tmp")
        for path in (stale, held):
            with open(path, "wb") as f:
                f.write(b"half a DOOR.SYS")
        holder = os.open(held, os.O_RDONLY)
        fcntl.flock(holder, fcntl.LOCK_EX)
        door = d.Door(node, "fd-socket")
        try:
            door.to_menu()
            check(not os.path.exists(stale), "the stale temporary is still there")
            check(os.path.exists(held), "a held temporary was removed")
            door.send(b"Q\r")
            ends_with_status(door, 0)
        finally:
            door.close()
            os.close(holder)
        check(node.leftovers() == [".DOOR.SYS.999998.3.tmp"], "left %r" % node.leftovers())
        os.unlink(held)
    finally:
        node.remove()


def keys_in_the_reinitialisation(transport):
    """At 50 to 56 s of idle time the line is closed and reopened, twice.
    Keys typed while it is closed are neither echoed by a cooked pty nor
    changed (an Enter that became LF would be lost): "1" and Enter then
    show screen 1."""
    node = d.Node()
    try:
        door = d.Door(node, transport)
        try:
            door.to_menu()
            idle_from = time.monotonic()
            while time.monotonic() < idle_from + 51.5:
                door.pump(0.5)
            mark = len(door.received)
            door.send(b"1\r")
            door.expect(b"SCREEN ONE", timeout=20)
            echoed = bytes(door.received[mark:door.mark])
            check(not echoed.startswith(b"1"), "the pty echoed the key itself: %r" % echoed[:40])
            door.expect(d.PAUSE_PROMPT)
            door.send(b"\r")
            door.expect(d.MENU_PROMPT)
            door.send(b"Q\r")
            ends_with_status(door, 0)
        finally:
            door.close()
    finally:
        node.remove()


ONCE = [forgotten_fd, drop_file_linked_to_a_device, drop_file_swapped_for_a_device_link, endless_files,
        fifo_configuration, fifo_drop_file, empty_drop_file, stale_temporaries, link_planted_at_the_start,
        link_swapped_in_during_the_session, link_at_the_log_name, short_drop_file, node_option_keeps_the_node_line]
PER_TRANSPORT = [fifo_screen_file, keys_in_the_reinitialisation]


def main():
    cases = [(case, "-") for case in ONCE]
    cases += [(drop_file_replaced_or_removed, how) for how in ("replaced", "removed")]
    cases += [(case, t) for case in PER_TRANSPORT for t in ("fd-pty", "serial")]
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [(c, t) for c, t in cases if only in c.__name__ or only == t]
    return d.run_cases(cases, workers=len(cases))


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
