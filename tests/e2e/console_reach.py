#!/usr/bin/env python3
"""Who can reach a headless node's console, end to end, on the real door.

An attach's window size: up to 1000 x 1000 is taken, anything larger is
refused with "window size R x C is out of range" and the session goes on to
its write-back; the attach command on a terminal too large names its size.
Another local user can neither reach the console nor keep the sysop from
it: their connects are refused by the kernel while the sysop's attaches
succeed; names and a directory they made where a door of the service's user
would listen only move the console to a directory of its own, told in the
log, and the attach command still finds it, from a login shell with
XDG_RUNTIME_DIR too. A console that cannot be offered is logged and the
session goes on. The attach command says "refused by the kernel" apart from
"gone". An ordinary user's --nodes sums up other users' sessions in one
line; root lists every user's and attaches to them through a pty of its
own, so a door of another user never holds root's terminal, even one that
keeps what it was handed.

The cases run in parallel, each with its own nodes and directories; those
that need another user are skipped unless run as root."""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import consoles as c  # noqa: E402
import doornode as d  # noqa: E402

# Clear of the nodes other tests run at the same time; each case has its own.
BASE = 30000 + os.getpid() % 170 * 16


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def ends_well(door, node):
    """Q, and the write-back as after any session."""
    door.send(b"Q\r")
    door.expect(d.RETURNING)
    check(door.wait() == 0, "the door ended with status %r" % door.exit_code)
    problem = d.written_back_ok(node)
    check(problem is None, "DOOR.SYS: %s" % problem)


def still_serves(door):
    door.send(b"x\x08")
    door.expect(b"\x08 \x08")


def attach_and_detach(number, env=None, extra=()):
    """The sysop attaches on a terminal of 25 x 80, sees the session, and
    detaches with Ctrl-]: the attach command's exit status is 0."""
    sysop = c.PtyAttach(["--attach", str(number)] + list(extra), env=env)
    try:
        sysop.expect(b"HOME=Help")
        sysop.type(b"\x1d")
        status = sysop.wait()
        check(status == 0, "the attach ended with %r: %r" % (status, bytes(sysop.out[-300:])))
    finally:
        sysop.close()
    return sysop


def window_sizes(number):
    node = c.node_on(number)
    door = c.start_door(node, number)
    try:
        path = c.socket_of(door)
        for rows, cols, taken in [(1001, 80, False), (80, 1001, False), (32767, 32767, False), (32768, 32768, False),
                                  (65535, 80, False), (1000, 1000, True)]:
            # A terminal that reports no size: the size sent is the one used.
            master, slave = os.openpty()
            client = c.Client(path)
            try:
                client.send(c.message(c.HELLO, b"1"))
                check(client.next()[0] == c.SESSION, "no summary")
                client.send(c.message(c.TERM_TYPE, b"xterm") + c.message(c.CODESET, b"UTF-8") + c.window(rows, cols))
                try:
                    client.send(c.message(c.ATTACH), fd=slave)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # refused at the size already; its word is still there to read
                reply = client.next()
                if taken:
                    check(reply and reply[0] == c.ATTACHED, "%d x %d not taken: %r" % (rows, cols, reply))
                else:
                    want = b"window size %d x %d is out of range" % (rows, cols)
                    check(reply == (c.REFUSED, want), "%d x %d: %r" % (rows, cols, reply))
            finally:
                client.close()
                os.close(master)
                os.close(slave)
            check(door.proc.poll() is None, "the door died of %d x %d" % (rows, cols))
            still_serves(door)
        ends_well(door, node)
        check(node.error_log() == b"", "logged %r" % node.error_log())
    finally:
        door.close()
    node.remove()


def oversized_terminal(number):
    node = c.node_on(number)
    door = c.start_door(node, number)
    try:
        sysop = c.PtyAttach(["--attach", str(number)], rows=2000, cols=2000)
        try:
            status = sysop.wait()
            said = bytes(sysop.out).decode("utf-8", "replace")
            check(status == 9, "status %r: %r" % (status, said))
            check("window size 2000 x 2000 is out of range" in said and "TERM" not in said, "said %r" % said)
        finally:
            sysop.close()
        still_serves(door)
        ends_well(door, node)
    finally:
        door.close()
    node.remove()


# Connects in a loop to the door's console, wherever a door of root on that
# node could listen: its socket's path, and the names it would have in the
# abstract namespace. Says how many connects got through and how many not.
FLOODER = r"""
import socket, sys, time
until = time.monotonic() + float(sys.argv[1])
path, node = sys.argv[2:4]
targets = [path] + ["\0hingework/0/node/%s/%d" % (node, i) for i in range(4)]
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
            if len(held) > 200:
                held.pop(0).close()
        except OSError:
            refused += 1
            s.close()
print(made, refused)
"""


def flood_by_another_user(number):
    if not c.need_root():
        return
    node = c.node_on(number)
    door = c.start_door(node, number)
    flooders = []
    try:
        path = c.socket_of(door)
        for _ in range(4):
            flooders.append(subprocess.Popen([c.PYTHON, "-c", FLOODER, str(8 * d.slowness()), path, str(number)],
                                             stdout=subprocess.PIPE, preexec_fn=c.as_user(c.OTHER)))
        time.sleep(0.5)
        for _ in range(3):
            attach_and_detach(number)
        status, out, _ = c.zentharo(["--nodes"])
        check(status == 0 and "JOHN DOE" in out, "--nodes during the flood: %r" % out)
        for flooder in flooders:
            made, refused = flooder.communicate()[0].split()
            check(made == b"0" and int(refused) > 0, "the other user connected %s times" % made.decode())
        still_serves(door)
        ends_well(door, node)
    finally:
        for flooder in flooders:
            flooder.kill()
            flooder.wait()
        door.close()
    node.remove()


SQUATTER = r"""
import os, socket, sys, time
run, uid, node, ready = sys.argv[1:5]
held = []
# Every instance name a door of that user could take, in both namespaces.
mine = os.path.join(run, uid)
os.mkdir(mine)
os.chmod(mine, 0o777)
for i in range(100):
    for address in ("\0hingework/%s/node/%s/%d" % (uid, node, i), os.path.join(mine, "node%s.%d" % (node, i))):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(address)
        s.listen(1)
        held.append(s)
open(ready, "w").close()
time.sleep(120)
"""


def names_bound_by_another_user(number):
    """A BBS's service user: no XDG_RUNTIME_DIR, the console in the run directory."""
    if not c.need_root():
        return
    run = c.run_dir()
    work = c.private_dir(c.OTHER)
    ready = os.path.join(work, "ready")
    squatter = subprocess.Popen([c.PYTHON, "-c", SQUATTER, run, "0", str(number), ready],
                                preexec_fn=c.as_user(c.OTHER))
    node = c.node_on(number)
    door = None
    try:
        deadline = time.monotonic() + 10 * d.slowness()
        while not os.path.exists(ready):
            check(time.monotonic() < deadline and squatter.poll() is None, "the other user's names are not bound")
            time.sleep(0.02)
        door = c.start_door(node, number, env={"XDG_RUNTIME_DIR": None, "HINGEWORK_RUN_DIR": run})
        said = node.stderr().decode("utf-8", "replace")
        check("%s/0 is owned by user %d, not by user 0: refused; the console is offered in %s/0." %
              (run, c.OTHER, run) in said, "stderr: %r" % said)
        check(b"ERROR #  75  in Line 9907" in node.error_log(), "not logged: %r" % node.error_log())
        attach_and_detach(number, env=c.environment(XDG_RUNTIME_DIR=None, HINGEWORK_RUN_DIR=run))
        # A login shell of that user has a runtime directory of its own.
        login = tempfile.mkdtemp(prefix="hingework-login-")
        attach_and_detach(number, env=c.environment(XDG_RUNTIME_DIR=login, HINGEWORK_RUN_DIR=run))
        os.rmdir(login)
        still_serves(door)
        ends_well(door, node)
    finally:
        squatter.kill()
        squatter.wait()
        if door:
            door.close()
        subprocess.run(["rm", "-rf", run, work])
    node.remove()


def failure_to_offer_is_logged(number):
    runtime = tempfile.mkdtemp(prefix="hingework-xdg-")
    os.mkdir(os.path.join(runtime, "hingework"), 0o755)
    os.chmod(os.path.join(runtime, "hingework"), 0o755)
    node = c.node_on(number)
    door = c.start_door(node, number, env={"XDG_RUNTIME_DIR": runtime,
                                           "HINGEWORK_RUN_DIR": os.path.join(runtime, "none")})
    try:
        log = node.error_log().decode("latin-1")
        said = node.stderr().decode("utf-8", "replace")
        check(log.count("ERROR #  75  in Line 9907") == 2, "log: %r" % log)
        check("%s/hingework has mode 0755, not 0700: refused" % runtime in said, "stderr: %r" % said)
        check("nobody can attach to node %d" % number in said, "stderr: %r" % said)
        status, _, errors = c.zentharo(["--attach", str(number)],
                                       env=c.environment(XDG_RUNTIME_DIR=runtime))
        check(status == 7, "an attach found something: %d %r" % (status, errors))
        ends_well(door, node)
    finally:
        door.close()
        subprocess.run(["rm", "-rf", runtime])
    node.remove()


def refused_by_the_kernel_apart_from_gone(number):
    if not c.need_root():
        return
    # The other user's own door, in their runtime directory, its socket
    # made unusable even to them.
    runtime = c.private_dir(c.OTHER)
    theirs = c.environment(XDG_RUNTIME_DIR=runtime, HINGEWORK_RUN_DIR=os.path.join(runtime, "run"))
    node = c.node_on(number)
    c.give_node(node, c.OTHER)
    door = c.start_door(node, number, env=theirs, uid=c.OTHER)
    run = c.run_dir()
    fake = None
    try:
        path = c.socket_of(door, os.path.join(runtime, "hingework"))
        os.chmod(path, 0)
        status, _, errors = c.zentharo(["--attach", str(number)], env=theirs, uid=c.OTHER)
        check(status == 8 and "refused by the kernel: Permission denied" in errors, "%d %r" % (status, errors))
        os.chmod(path, 0o755)
        # A session that answers and is gone when the terminal is to go.
        mine = os.path.join(run, "0")
        os.mkdir(mine, 0o700)
        fake = c.FakeDoor(os.path.join(mine, "node%d.0" % (number + 1)), "once", 0)
        sysop = c.PtyAttach(["--attach", str(number + 1)], env=c.environment(HINGEWORK_RUN_DIR=run))
        try:
            status = sysop.wait()
            said = bytes(sysop.out).decode("utf-8", "replace")
            check(status == 7 and "the session is gone" in said and "kernel" not in said, "%d %r" % (status, said))
        finally:
            sysop.close()
        ends_well(door, node)
    finally:
        if fake:
            fake.close()
        door.close()
        subprocess.run(["rm", "-rf", run, runtime])
    node.remove()


def others_summed_up_in_one_line(number):
    if not c.need_root():
        return
    nodes = [c.node_on(number + i) for i in range(3)]
    doors = [c.start_door(node, number + i) for i, node in enumerate(nodes)]
    runtime = c.private_dir(c.OTHER)
    try:
        theirs = c.environment(XDG_RUNTIME_DIR=runtime)
        status, out, errors = c.zentharo(["--nodes"], env=theirs, uid=c.OTHER)
        lines = errors.splitlines()
        summed = [line for line in lines if "sessions of other users are not listed" in line]
        check(status == 0 and len(summed) == 1, "%d %r" % (status, errors))
        check(int(summed[0].split()[1]) >= 3, "counted %r" % summed[0])
        check(not out.strip() and len(lines) == 2, "listed %r, said %r" % (out, errors))
        status, _, errors = c.zentharo(["--attach", str(number)], env=theirs, uid=c.OTHER)
        check(status == 7 and len(errors.splitlines()) == 2 and
              "1 session of other users on node %d cannot be reached from here" % number in errors,
              "%d %r" % (status, errors))
        for door, node in zip(doors, nodes):
            ends_well(door, node)
    finally:
        for door in doors:
            door.close()
        subprocess.run(["rm", "-rf", runtime])
    for node in nodes:
        node.remove()


def root_relays_to_another_users_door(number):
    if not c.need_root():
        return
    run = c.run_dir()
    service = c.environment(XDG_RUNTIME_DIR=None, HINGEWORK_RUN_DIR=run)
    node = c.node_on(number)
    c.give_node(node, c.OTHER)
    door = c.start_door(node, number, env={"XDG_RUNTIME_DIR": None, "HINGEWORK_RUN_DIR": run}, uid=c.OTHER)
    try:
        status, out, _ = c.zentharo(["--nodes"], env=service)
        rows = [r for r in out.splitlines() if r.split()[:1] == [str(number)]]
        check(len(rows) == 1 and "(user %d)" % c.OTHER in rows[0], "root's --nodes: %r" % out)
        before = {t for t in c.fds_of(door.proc.pid) if t.startswith("/dev/pts/")}
        sysop = c.PtyAttach(["--attach", str(number)], env=service)
        try:
            sysop.expect(b"HOME=Help")
            held = {t for t in c.fds_of(door.proc.pid) if t.startswith("/dev/pts/")} - before
            check(held and sysop.slave_name not in held, "the door holds %r, root's terminal is %s" %
                  (held, sysop.slave_name))
            check(any("ptmx" in t for t in c.fds_of(sysop.proc.pid)), "the attach command holds no pty of its own")
            # F5: the shell is root's, on root's own terminal.
            sysop.type(b"\x1b[15~")
            door.expect(b"Sysop has exited to DOS")
            sysop.expect(b"sysop$ ")
            sysop.type(b"echo shell-$((6*7))-$(id -u) $(tty)\r")
            sysop.expect(b"shell-42-0 " + sysop.slave_name.encode())
            sysop.type(b"exit\r")
            door.expect(b"I'm back")
            door.expect(d.PAUSE_PROMPT)
            door.send(b"\r")
            door.expect(d.MENU_PROMPT)
            sysop.type(b"\x1d")
            check(sysop.wait() == 0, "the detach: %r" % bytes(sysop.out[-300:]))
        finally:
            sysop.close()
        deadline = time.monotonic() + 5 * d.slowness()
        while set(c.fds_of(door.proc.pid)) & held and time.monotonic() < deadline:
            time.sleep(0.05)
        check(not set(c.fds_of(door.proc.pid)) & held, "the door kept the relay's pty")
        still_serves(door)
        ends_well(door, node)
    finally:
        door.close()
        subprocess.run(["rm", "-rf", run])
    node.remove()


def a_door_that_keeps_the_terminal_reads_nothing_of_it(number):
    if not c.need_root():
        return
    run = c.run_dir()
    theirs = os.path.join(run, str(c.OTHER))
    os.mkdir(theirs, 0o700)
    os.chown(theirs, c.OTHER, c.OTHER)
    fake = c.FakeDoor(os.path.join(theirs, "node%d.0" % number), "keep", c.OTHER)
    try:
        sysop = c.PtyAttach(["--attach", str(number)], env=c.environment(HINGEWORK_RUN_DIR=run))
        try:
            status = sysop.wait()
            check(status == 0, "the attach ended with %r: %r" % (status, bytes(sysop.out[-300:])))
            # Root goes on typing at its shell.
            sysop.type(b"secret-after-detach\r")
            deadline = time.monotonic() + 10 * d.slowness()
            while "done" not in fake.logged() and time.monotonic() < deadline:
                time.sleep(0.05)
        finally:
            sysop.close()
        logged = fake.logged()
        check("let go" in logged and "done" in logged, "the fake door: %r" % logged)
        check("secret" not in logged, "the other user's door read root's keys: %r" % logged)
    finally:
        fake.close()
        subprocess.run(["rm", "-rf", run])


def main():
    cases = [(window_sizes, BASE), (oversized_terminal, BASE + 1), (flood_by_another_user, BASE + 2),
             (names_bound_by_another_user, BASE + 3), (failure_to_offer_is_logged, BASE + 4),
             (refused_by_the_kernel_apart_from_gone, BASE + 5), (others_summed_up_in_one_line, BASE + 7),
             (root_relays_to_another_users_door, BASE + 10),
             (a_door_that_keeps_the_terminal_reads_nothing_of_it, BASE + 11)]
    if not c.need_root():
        print("SKIP: the cases of another user need root")
    return d.run_cases(cases, workers=int(os.environ.get("WORKERS", len(cases))))


if __name__ == "__main__":
    sys.exit(main())
