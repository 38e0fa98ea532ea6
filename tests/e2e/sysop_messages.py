#!/usr/bin/env python3
"""What a sysop reads when a set-up fails, from the real door: the line on
standard error, --check's lines and the error log name the file as the
sysop wrote it (not upper-cased, and where it was found under another
case), give the real reason (a FIFO, a directory, permission denied, a
read-only node directory, a two-line configuration, /FD first, a
DOOR32.SYS handle that is not a number), and the log line ends with the
failure in words. The non-root cases run the door as nobody.

Each case has its own node directory; the cases run in parallel, and the
time-outs only guard a hang."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

NOBODY = 65534


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def log_words(node):
    """The log's one line after its date and time: the file and the words."""
    log = node.error_log()
    check(log.count(b"\r\n") == 1 and log.endswith(b"\r\n"), "one line in HINGWK.ERR: %r" % log)
    match = re.match(rb"Hingework: ERROR # +(\d+) +in Line +(\d+) +ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d (.*)\r\n$", log)
    check(match is not None, "the log line: %r" % log)
    return int(match.group(1)), int(match.group(2)), match.group(3).decode()


def door_run(node, args, env=None, preexec=None, stdin=None):
    """The door started as a BBS starts it; its status and standard error."""
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWORK_COM")}
    full_env.update(env or {})
    with open(os.devnull, "r+b") as null:
        proc = subprocess.run([d.door_binary()] + args, cwd=node.dir, env=full_env, stdin=stdin or null,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec,
                              timeout=60 * d.slowness())
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def expect_failure(node, args, status, stderr, log, check_lines, check_status=None, **how):
    """The session's status, its one stderr line and its log line; then
    --check's status and lines for the same set-up, with nothing logged."""
    code, _, err = door_run(node, args, **how)
    check(code == status, "exit status %r, not %r; stderr %r" % (code, status, err))
    check(err == "ZENTHARO: %s\n" % stderr, "stderr %r, not %r" % (err, stderr))
    got = log_words(node)
    check(got == log, "the log says %r, not %r" % (got, log))
    os.unlink(node.err_path)
    code, out, err = door_run(node, ["--check"] + args, **how)
    check(code == (status if check_status is None else check_status), "--check exit status %r: %r" % (code, out))
    lines = out.split("\n")
    for line in check_lines:
        check(line in lines, "--check lacks %r: %r" % (line, out))
    check(err == "" and node.error_log() == b"", "--check told or logged: %r %r" % (err, node.error_log()))


def path_case(_):
    """The sysop writes mixed case; the door matches upper-cased and finds
    the files in lower case, but names them as written."""
    node = d.Node(config=False)
    try:
        written = os.path.join(node.dir, "Node1", "Door.Sys")
        os.mkdir(os.path.join(node.dir, "node1"))
        with open(os.path.join(node.dir, "zentharo.cfg"), "wb") as f:
            f.write(b"%s\r\nTest BBS\r\nSam\r\nSysop\r\n" % written.encode())
        config = os.path.join(node.dir, "ZenTharo.CFG")
        expect_failure(node, [config, "/FD"], 4, "drop file: File not found: " + written,
                       (53, 30, written + " - File not found"),
                       ["configuration file: %s (found as zentharo.cfg)" % config, "drop file: %s (not there)" % written])
        # Found under another case: both names, the whole path when a
        # directory on the way differs too.
        found = os.path.join(node.dir, "node1", "door.sys")
        with open(found, "wb") as f:
            f.write(d.door_sys_bytes(d.DOOR_SYS[:10]))
        why = "ends at line 10, before the minutes left on line 19"
        expect_failure(node, [config, "/FD"], 4, "drop file: %s (found as %s) %s" % (written, found, why),
                       (62, 30, "%s (found as %s) - Input Past End: %s" % (written, found, why)),
                       ["drop file: %s (found as %s)" % (written, found)])
    finally:
        shutil.rmtree(os.path.join(node.dir, "node1"), True)
        node.remove()


def fifo_configuration(_):
    node = d.Node()
    try:
        os.unlink(node.config_path)
        os.mkfifo(node.config_path)
        what = "Path/File access error: a FIFO, not a regular file"
        expect_failure(node, [node.config_path, "/FD"], 3, "configuration: %s: %s" % (what, node.config_path),
                       (75, 10, "%s - %s" % (node.config_path, what)), ["problem: configuration: %s: %s" %
                                                                         (what, node.config_path)])
    finally:
        node.remove()


def directory_drop_file(_):
    node = d.Node()
    try:
        os.unlink(node.drop_path)
        os.mkdir(node.drop_path)
        what = "Path/File access error: a directory, not a regular file"
        expect_failure(node, [node.config_path, "/FD"], 4, "drop file: %s: %s" % (what, node.drop_path),
                       (75, 30, "%s - %s" % (node.drop_path, what)), ["drop file: " + node.drop_path])
        os.rmdir(node.drop_path)
        with open(node.drop_path, "wb"):
            pass
    finally:
        node.remove()


def short_configuration(_):
    node = d.Node()
    try:
        with open(node.config_path, "wb") as f:
            f.write(b"%s\r\nTest BBS\r\n" % node.drop_path.encode())
        what = "Input Past End: needs 4 lines, has 2"
        expect_failure(node, [node.config_path, "/FD"], 3, "configuration: %s: %s" % (what, node.config_path),
                       (62, 10, "%s - %s" % (node.config_path, what)),
                       ["problem: configuration: %s: %s" % (what, node.config_path)])
    finally:
        node.remove()


def fd_first(_):
    node = d.Node()
    try:
        what = "File not found: the first word, /FD, is where the configuration file goes; /FD goes after it"
        expect_failure(node, ["/FD", node.config_path], 3, "configuration: " + what, (53, 10, "/FD - " + what),
                       ["configuration file: /FD (not there)", "problem: configuration: " + what])
    finally:
        node.remove()


def handle_not_a_number(_):
    lines = ["2", "abc", "38400", "Test BBS 1.0", "17", "JOHN DOE", "JD", "100", "30", "1", "3"]
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes="".join(x + "\r\n" for x in lines).encode())
    try:
        what = "DOOR32.SYS line 2, the handle of the caller's line, is \"abc\", not a number"
        expect_failure(node, [node.config_path], 5, "line: %s: %s" % (what, node.drop_path),
                       (52, 21, "%s - Bad File Number: %s" % (node.drop_path, what)), ["problem: line: " + what])
    finally:
        node.remove()


class AsNobody:
    """Runs the door as nobody, with runtime directories of its own."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="hingework-nobody-")
        os.chmod(self.base, 0o755)
        self.runtime = os.path.join(self.base, "runtime")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, NOBODY, NOBODY)
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "HINGEWORK_RUN_DIR": os.path.join(self.runtime, "run"),
                    "HOME": self.runtime}

    @staticmethod
    def preexec():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)

    def remove(self):
        shutil.rmtree(self.base, True)


def open_to_nobody(node, owner_of_dir):
    os.chmod(node.dir, 0o755)
    os.chown(node.dir, owner_of_dir, owner_of_dir)
    for name in os.listdir(node.dir):
        os.chmod(os.path.join(node.dir, name), 0o644)


def permission_denied(_):
    """The configuration file is root's, mode 0600: "Permission denied",
    and --check does not call it missing."""
    if os.geteuid() != 0:
        print("skip: running the door as nobody needs root")
        return
    node, nobody = d.Node(), AsNobody()
    try:
        open_to_nobody(node, NOBODY)
        os.chmod(node.config_path, 0o600)
        what = "configuration: Permission denied: " + node.config_path
        expect_failure(node, [node.config_path, "/FD"], 3, what, (70, 10, node.config_path + " - Permission denied"),
                       ["configuration file: " + node.config_path, "problem: " + what], env=nobody.env,
                       preexec=nobody.preexec)
    finally:
        node.remove()
        nobody.remove()


def read_only_node_directory(_):
    """The drop file is nobody's but its directory root's: the write-back
    names the drop file and its directory, never the temporary it could not
    make, and the log that cannot be written either is said to be so, and
    where."""
    if os.geteuid() != 0:
        print("skip: running the door as nobody needs root")
        return
    node, nobody = d.Node(), AsNobody()
    try:
        open_to_nobody(node, 0)
        os.chown(node.drop_path, NOBODY, NOBODY)
        door = d.Door(node, "fd-socket", env=nobody.env, preexec=nobody.preexec)
        try:
            door.to_menu()
            door.send(b"Q\r")
            code = door.wait(timeout=30)
        finally:
            door.close()
        err = node.stderr().decode()
        check(code == 6, "exit status %r; stderr %r" % (code, err))
        check(err == "ZENTHARO: error: Permission denied: cannot make a file in its directory (in Line 9919): %s\n"
              "ZENTHARO: the error log %s cannot be written: Permission denied\n" % (node.drop_path, node.err_path),
              "stderr: %r" % err)
        check(".tmp" not in err, "a temporary named: %r" % err)
        check(node.drop() == node.drop_bytes and node.leftovers() == [], "the drop file was touched")
        check(node.error_log() == b"", "logged in a read-only directory")
    finally:
        node.remove()
        nobody.remove()


CASES = [path_case, fifo_configuration, directory_drop_file, short_configuration, fd_first, handle_not_a_number,
         permission_denied, read_only_node_directory]


def main():
    return d.run_cases([(case, None) for case in CASES], workers=len(CASES))


if __name__ == "__main__":
    sys.exit(main())
