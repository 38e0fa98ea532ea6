#!/usr/bin/env python3
"""The sysop's F5 shell, end to end, local and attached.

Locally the door runs in the sysop's terminal (tmux) with its caller
elsewhere: on a DOOR32.SYS socket handle, or on COM1 (a pty this script
holds) with a DOOR.SYS. The shell gets descriptors 0 to 2 only: nothing of
the caller's socket or of curses' copies of the terminal. SIGTERM or the
caller hanging up while the sysop is in the shell ends the session at once
with DOOR.SYS written back; the shell is then hung up and the sysop's
terminal is usable again. Attached (a headless /FD node, `--attach` in the
sysop's terminal), the same ends the session at once, written back, while
the attach command's shell goes on; when it exits the command says the
session has ended and exits 0.
"""

import os
import pty
import shlex
import signal
import socket
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
import doornode as d  # noqa: E402
import tmuxpane as t  # noqa: E402
from tmuxpane import fail  # noqa: E402

t.require_build_and_tmux()

# Clear of the nodes other tests run at the same time.
NODE = 30000 + os.getpid() % 1300 * 2
SHELL_PROMPT = "door-shell$ "
# As typed on a command line, which the terminal shows too: quoted so that
# the prompt is not in it.
PS1 = "'door-''shell$ '"
sysop = t.Sysop("shell")


def door32(handle):
    lines = ["2", str(handle), "38400", "Test BBS 1.0", "17", "JOHN DOE", "JD", "100", "60", "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode()


def in_node(node, *names):
    return [os.path.join(node.dir, name) for name in names]


def run_locally(sysop, window, node, env, pid_file, exec_line):
    """Starts the door in the sysop's terminal; `exec_line` execs it after
    the pid is noted."""
    exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items())
    sysop.run(window, "cd %s && env %s PS1=%s sh -c %s; echo \"door exit $?\"" % (
        shlex.quote(node.dir), exports, PS1,
        shlex.quote("echo $$ > %s; exec %s" % (shlex.quote(pid_file), exec_line))))


def caller_on(node, transport):
    """The caller's side, read and written through doornode's Door."""
    return d.Door(node, transport, start=False)


def into_shell(sysop, window, door):
    door.to_menu()
    sysop.wait_for(window, "JOHN DOE")
    sysop.keys(window, "F5")
    sysop.wait_for(window, SHELL_PROMPT.strip())


def shell_gets_standard_descriptors_only(window):
    """A DOOR32.SYS socket on fd 5; the shell lists a child's descriptors."""
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(5))
    listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    address, listing, pid_file = in_node(node, "caller.sock", "fds", "pid")
    listening.bind(address)
    listening.listen(1)
    door = caller_on(node, "handle-socket")
    try:
        # The BBS's side: the caller's connection on fd 5 of the door.
        handover = "%s -c %s %s %s %s" % (
            sys.executable, shlex.quote("import os, socket, sys\n"
                                        "s = socket.socket(socket.AF_UNIX)\n"
                                        "s.connect(sys.argv[1])\n"
                                        "os.dup2(s.fileno(), 5)\n"
                                        "os.execv(sys.argv[2], sys.argv[2:])"),
            shlex.quote(address), shlex.quote(d.door_binary()), shlex.quote(node.config_path))
        run_locally(sysop, window, node, {"HINGEWORK_CONSOLE_DUMP": node.dump_path}, pid_file, handover)
        listening.settimeout(10 * d.slowness())
        connection, _ = listening.accept()
        door.caller = connection.detach()
        os.set_blocking(door.caller, False)
        into_shell(sysop, window, door)
        sysop.run(window, "ls -l /proc/self/fd > %s; echo listed-$((6*7))" % shlex.quote(listing))
        sysop.wait_for(window, "listed-42")
        with open(listing) as f:
            entries = [line.split(" -> ") for line in f.read().splitlines() if " -> " in line]
        others = {e[0].split()[-1]: e[1] for e in entries if e[0].split()[-1] not in ("0", "1", "2")}
        # ls's own: the directory it reads.
        strays = {fd: what for fd, what in others.items() if not what.endswith("/fd")}
        if len(entries) < 3 or strays:
            fail("the shell's child has descriptors beyond 0-2: %r" % entries)
        sysop.run(window, "exit")
        door.expect(b"I'm back. Thanks for waiting!")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        door.expect(d.MENU_PROMPT)
        door.send(b"Q\r")
        sysop.wait_for(window, "door exit 0")
    finally:
        door.close()
        listening.close()
        node.remove()


def local_shell_ends_with_the_session(window, end):
    """COM1 on a pty of this script's, DOOR.SYS written back."""
    node = d.Node()
    master, slave = pty.openpty()
    door = caller_on(node, "serial")
    door.caller = master
    door.keep.append(slave)
    os.set_blocking(master, False)
    pid_file, shell_pid_file = in_node(node, "pid", "shell.pid")
    renames = d.Renames(node.dir)
    try:
        env = {"HINGEWORK_COM1": os.ttyname(slave), "HINGEWORK_CONSOLE_DUMP": node.dump_path}
        run_locally(sysop, window, node, env, pid_file,
                    "%s %s" % (shlex.quote(d.door_binary()), shlex.quote(node.config_path)))
        into_shell(sysop, window, door)
        sysop.run(window, "echo $$ > %s" % shlex.quote(shell_pid_file))
        t.wait_until("the shell's pid", lambda: os.path.exists(shell_pid_file) and os.path.getsize(shell_pid_file))
        with open(pid_file) as f:
            door_pid = int(f.read())
        with open(shell_pid_file) as f:
            shell_pid = int(f.read())
        if end == "SIGTERM":
            os.kill(door_pid, signal.SIGTERM)
        else:
            door.hang_up()
        sysop.wait_for(window, "door exit 0")
        reason = d.written_back_ok(node, renames)
        if reason:
            fail("%s during the shell: the write-back: %s" % (end, reason))
        t.wait_until("the shell hung up", lambda: not alive(shell_pid))
        sysop.run(window, "echo back-$((6*7))")
        sysop.wait_for(window, "back-42")
        if sysop.flag(window, "alternate_on") != "0":
            fail("the terminal was left in full-screen mode")
    finally:
        renames.close()
        door.close()
        node.remove()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def attached_shell_goes_on(window, end, node_number):
    lines = list(d.DOOR_SYS)
    lines[3] = str(node_number)  # as the BBS that names the node on the command line
    node = d.Node(drop_bytes=d.door_sys_bytes(lines))
    door = d.Door(node, "fd-pty", args=[node.config_path, "/FD", "--node", str(node_number)])
    renames = d.Renames(node.dir)
    try:
        door.to_menu()
        t.wait_until("the session listed", lambda: t.listed(node_number, door.proc.pid))
        sysop.run(window, "PS1=%s %s --attach %d --pid %d; echo \"attach exit $?\"" % (
            PS1, shlex.quote(d.door_binary()), node_number, door.proc.pid))
        sysop.wait_row(window, 24, "the attached session's caller", lambda r: "JOHN DOE" in r)
        sysop.keys(window, "F5")
        sysop.wait_for(window, SHELL_PROMPT.strip())
        if end == "SIGTERM":
            door.signal(signal.SIGTERM)
        else:
            door.hang_up()
        if door.wait() != 0:
            fail("%s during the attached shell: status %d" % (end, door.exit_code))
        reason = d.written_back_ok(node, renames)
        if reason:
            fail("%s during the attached shell: the write-back: %s" % (end, reason))
        sysop.run(window, "echo still-$((6*7))")
        sysop.wait_for(window, "still-42")
        sysop.run(window, "exit")
        sysop.wait_for(window, "attach exit 0")
        if not sysop.shows(window, "the session has ended"):
            fail("the attach command did not say the session has ended")
    finally:
        renames.close()
        door.close()
        node.remove()


def main():
    cases = [
        (shell_gets_standard_descriptors_only, "fds"),
        (local_shell_ends_with_the_session, "term", "SIGTERM"),
        (local_shell_ends_with_the_session, "hangup", "hang-up"),
        (attached_shell_goes_on, "aterm", "SIGTERM", NODE),
        (attached_shell_goes_on, "ahangup", "hang-up", NODE + 1),
    ]
    try:
        for case in cases:
            sysop.open(case[1])
        return d.run_cases(cases, workers=len(cases))
    finally:
        sysop.stop()


if __name__ == "__main__":
    sys.exit(main())
