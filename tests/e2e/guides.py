#!/usr/bin/env python3
"""Every command line the BBS guides in docs/ give, run as the guide says:
taken from the guide's text (the block after each "tested" mark), the BBS's
specifiers filled in as that BBS fills them, and the BBS's side played by
this script: its drop file where the command line names it, the caller on
the descriptors that BBS hands over, the door run in the directory that BBS
runs it in (through bash -c where the BBS uses a shell). Each session
reaches the menu and ends on Q with status 0 and nothing logged; each
--check line exits 0 with no problem. A BBS that cuts its command lines
gets none longer than it keeps."""

import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

SRC = os.environ["HINGEWORK_SRC"]
DOCS = os.path.join(SRC, "docs")

# What each BBS keeps of a door's command line: Synchronet's LEN_CMD, the
# 79 characters of WWIV's chain editor.
LIMITS = {"synchronet.md": 100, "wwiv.md": 79}

# A 0xFF in the opening screen: where the door speaks telnet it must reach
# the caller doubled, elsewhere as it is.
OPENING = d.screen("OPENING") + b"\xff<nbsp\r\n"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def tested_blocks():
    """{name: (guide, text of the block)} for every "tested" mark."""
    blocks = {}
    for guide in sorted(os.listdir(DOCS)):
        if not guide.endswith(".md"):
            continue
        with open(os.path.join(DOCS, guide), encoding="utf-8") as f:
            text = f.read()
        for match in re.finditer(r"<!-- tested: ([\w-]+) -->\n```[\w]*\n(.*?)```", text, re.S):
            blocks[match.group(1)] = (guide, match.group(2))
    return blocks


def too_long(blocks):
    """The command lines a BBS would cut: (name, length, limit)."""
    found = []
    for name, (guide, text) in sorted(blocks.items()):
        if guide not in LIMITS or name.endswith("-check"):
            continue  # --check runs at the sysop's shell
        for line in text.splitlines():
            if len(line) > LIMITS[guide]:
                found.append((name, len(line), LIMITS[guide]))
    return found


def door32(line_type, handle, node, software="A BBS 1.0", minutes="60", newline="\r\n"):
    lines = [str(line_type), str(handle), "38400", software, "1", "JOHN DOE", "JD", "50", minutes, "1", str(node)]
    return "".join(x + newline for x in lines).encode()


def wwiv_door_sys(node):
    """DOOR.SYS as WWIV 5.9 writes it on Linux: LF lines, COM1, the node on
    line 4, 239 minutes left."""
    lines = ["COM1", "38400", "8", str(node), "38400", "Y", "N", "N", "N", "Test Caller", "Schenectady, NY",
             "555-555-1313", "Test Caller", "X", "10", "16", "12/21/26", "14340", "239", "GR", "24", "N", "1,2,3",
             "0", "12/31/99", "2", "Y", "0", "0", "0", "0", "01/01/90", "/bbs/data", "/bbs/gfiles",
             "The New Sysop", "CALLER", "00:01", "Y", "N", "N", "7", "0", "12/21/26", "09:13", "00:01", "99", "0",
             "0", "0", "", "15", "0"]
    assert len(lines) == 52
    return "".join(x + "\n" for x in lines).encode()


class Bbs:
    """A node as a BBS lays it out: the node directory with the drop file,
    the door's directory with the configuration file and the screens, and
    the BBS's own directory, where the guide says the door runs (`ctrl` for
    Synchronet; the BBS's root, with doors/zentharo the door's directory,
    for WWIV). `zentharo` is on the PATH, as the package puts it."""

    def __init__(self, drop_name, drop_bytes):
        self.node = d.Node(drop_name=drop_name, drop_bytes=drop_bytes,
                           screens={"MENU": d.screen("THE MENU"), "82": OPENING, "1": d.screen("SCREEN ONE")})
        shutil.copy(self.node.config_path, os.path.join(self.node.dir, "door.cfg"))
        self.root = tempfile.mkdtemp(prefix="hingework-bbs-")
        self.ctrl = os.path.join(self.root, "ctrl")
        self.bin = os.path.join(self.root, "bin")
        for directory in (self.ctrl, self.bin, os.path.join(self.root, "doors")):
            os.mkdir(directory)
        os.symlink(self.node.dir, os.path.join(self.root, "doors", "zentharo"))
        os.symlink(d.door_binary(), os.path.join(self.bin, "zentharo"))
        self.env = {"PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")}

    def fill(self, text, specifiers):
        """The guide's paths as this node's, the BBS's specifiers filled."""
        for specifier, value in specifiers.items():
            text = text.replace(specifier, value)
        paths = [("/usr/bin/zentharo", d.door_binary()), ("/etc/zentharo/door.cfg", self.node.config_path),
                 ("/sbbs/ctrl", self.ctrl), ("/sbbs/node1/", self.node.dir + "/"), ("/bbs/e/1/temp/", self.node.dir + "/"),
                 ("/bbs/", self.root + "/"), ("/enigma/doors/zentharo", self.node.dir),
                 ("/tmp/door32.sys", os.path.join(self.node.dir, "door32.sys")), ("sudo -u enigma ", "")]
        for path, here in paths:
            text = text.replace(path, here)
        return text

    def logged(self):
        """Every error log the door may have written, and what is in it."""
        found = {}
        for directory in (self.node.dir, self.ctrl, self.root):
            for name in os.listdir(directory):
                if name.upper() in ("HINGWK.ERR", "ZENTHARO.ERR"):
                    with open(os.path.join(directory, name), "rb") as f:
                        found[name] = f.read()
        return found

    def remove(self):
        self.node.remove()
        shutil.rmtree(self.root)


def session(bbs, transport, args, door_fd=None, telnet=False, binary=None, cwd=None, connect=None):
    """The caller's session on the door the BBS started: to the menu and out
    on Q, status 0, nothing logged. `connect` listens where the door is told
    to connect; the caller is then on the connection it accepts."""
    door = d.Door(bbs.node, transport, args=args, env=bbs.env, door_fd=door_fd, binary=binary, cwd=cwd)
    try:
        if connect is not None:
            connect.settimeout(20 * d.slowness())
            try:
                conn, _ = connect.accept()
            except socket.timeout:
                raise AssertionError("the door never connected; stderr %r" % bbs.node.stderr())
            door.keep.append(door.caller)  # the BBS's pty or socket, which it holds on to
            door.caller = conn.detach()
            os.set_blocking(door.caller, False)
        enter = b"\r\0" if telnet else b"\r"
        door.answer_probe()
        door.expect(d.PAUSE_PROMPT)
        door.send(enter)
        door.expect(d.PAUSE_PROMPT)
        door.send(enter)
        door.expect(d.MENU_PROMPT)
        door.send(b"Q" + enter)
        code = door.wait()
        check(code == 0, "exit status %r; stderr %r" % (code, bbs.node.stderr()))
        check(not bbs.logged(), "logged: %r" % bbs.logged())
        doubled = b"\xff\xff<nbsp" in door.received
        check(doubled == telnet and b"\xff<nbsp" in door.received,
              "0xFF %s" % ("not doubled for telnet" if telnet else "doubled without telnet"))
    finally:
        door.close()


def argv(text, bbs, specifiers):
    """A line that the BBS splits at blanks into the door's argv, as
    Synchronet does for a line without shell characters."""
    check(not re.search(r"[<>|;\"]", text), "Synchronet would run this line through sh -c: %r" % text)
    words = bbs.fill(text, specifiers).split()
    check(words and words[0] == d.door_binary(), "the command does not start the door: %r" % words)
    return words[1:]


def synchronet(text, io):
    """Synchronet runs the door in ctrl/ (no Start-up Directory) with the
    node's DOOR32.SYS: on a pty for Standard, a socket above 2 for Socket."""
    pair = d.Door.handle_pair() if io == "socket" else None
    bbs = Bbs("DOOR32.SYS", door32(2 if pair else 0, pair[1] if pair else -1, 3, newline="\n"))
    try:
        args = argv(text, bbs, {"%f": bbs.node.drop_path, "%n": bbs.node.dir + "/", "%#": "3"})
        session(bbs, "handle-socket" if pair else "fd-pty", args, door_fd=pair, cwd=bbs.ctrl)
    finally:
        bbs.remove()


def synchronet_startup_dir(text):
    """With a Start-up Directory the door runs there, beside its screens."""
    pair = d.Door.handle_pair()
    bbs = Bbs("DOOR32.SYS", door32(2, pair[1], 3, newline="\n"))
    try:
        args = argv(text, bbs, {"%f": bbs.node.drop_path, "%n": bbs.node.dir + "/", "%#": "3"})
        session(bbs, "handle-socket", args, door_fd=pair, cwd=bbs.node.dir)
    finally:
        bbs.remove()


def shell(text, bbs, specifiers):
    """A line run with /bin/bash -c, as WWIV runs every chain."""
    return ["-c", bbs.fill(text, specifiers)]


def wwiv(text, mode):
    """WWIV runs the chain with bash -c in its root; its drop files are
    lower case with LF lines, DOOR32.SYS of line type 0 naming the caller's
    socket and the time left in seconds."""
    listen = None
    if mode == "stdio":
        bbs, transport, pair = Bbs("door.sys", wwiv_door_sys(2)), "fd-pty", None
    else:
        pair = d.Door.handle_pair()
        transport = "handle-socket"
        if mode == "door32":
            bbs = Bbs("door32.sys", door32(0, pair[1], 2, software="WWIV 5.9.0", minutes="14340", newline="\n"))
        else:
            bbs = Bbs("door.sys", wwiv_door_sys(2))
    try:
        z = ""
        if mode == "listen-port":
            listen = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listen.bind(("127.0.0.1", 0))
            z = str(listen.getsockname()[1])
        elif mode == "listen-unix":
            listen = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            z = os.path.join(bbs.root, "wwivexec.sock")
            listen.bind(z)
        if listen is not None:
            listen.listen(1)
        drop = bbs.node.drop_path
        specifiers = {"%R": drop, "%E": drop, "%N": "2", "%H": str(pair[1]) if pair else "6", "%Z": z}
        # A Listen mode's socket pair is nothing the door is told of.
        # Only in the Listen modes does WWIV speak telnet to the caller.
        session(bbs, transport, shell(text, bbs, specifiers), door_fd=pair, telnet=not mode.startswith("listen"),
                binary="/bin/bash", cwd=bbs.root, connect=listen)
    finally:
        if listen is not None:
            listen.close()
        bbs.remove()


def enigma_entry(text):
    """cmd, args, io, encoding and cwd of the guide's menu entry."""
    def value(key):
        found = re.search(r"^\s*%s:\s*(\S+)\s*$" % key, text, re.M)
        check(found, "the guide's entry has no %s" % key)
        return found.group(1)
    listed = json.loads(re.search(r"^\s*args:\s*(\[.*\])\s*$", text, re.M).group(1))
    check(value("encoding") == "cp437", "the guide's entry does not keep encoding cp437")
    return value("cmd"), listed, value("io"), value("cwd")


def enigma(text, io):
    """ENiGMA½ runs cmd in cwd on a pty, DOOR32.SYS of line type 2 and
    handle -1 with CR LF lines; with io: socket it listens on {srvPort}."""
    bbs = Bbs("door32.sys", door32(2, -1, 4, minutes="546"))
    listen = None
    try:
        cmd, listed, guide_io, cwd = enigma_entry(text)
        check(guide_io == io, "the guide's entry says io: %s" % guide_io)
        port = "-1"
        if io == "socket":
            listen = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listen.bind(("127.0.0.1", 0))
            listen.listen(1)
            port = str(listen.getsockname()[1])
        filled = [a.replace("{dropFilePath}", bbs.node.drop_path).replace("{node}", "4").replace("{srvPort}", port)
                  for a in listed]
        check(bbs.fill(cmd, {}) == d.door_binary(), "the entry does not start the door: %r" % cmd)
        session(bbs, "fd-pty", [bbs.fill(a, {}) for a in filled], cwd=bbs.fill(cwd, {}), connect=listen)
    finally:
        if listen is not None:
            listen.close()
        bbs.remove()


def set_up_check(text, bbs_name):
    """The guide's --check lines at the sysop's shell, on the node's real
    drop file: status 0, no problem, nothing written."""
    if bbs_name == "synchronet":
        bbs = Bbs("DOOR32.SYS", door32(2, 14, 1, newline="\n"))
    elif bbs_name == "wwiv":
        bbs = Bbs("door.sys", wwiv_door_sys(1))
    else:
        bbs = Bbs("door32.sys", b"")  # the guide's own line writes it
    try:
        before = bbs.node.drop()
        filled = bbs.fill(text, {})
        out = subprocess.run(["/bin/bash", "-e", "-c", filled], cwd=bbs.root, env=dict(os.environ, **bbs.env),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=30 * d.slowness())
        said = out.stdout.decode("utf-8", "replace")
        problems = [line for line in said.splitlines() if line.startswith("problem:")]
        check(out.returncode == 0 and not problems, "status %d: %s" % (out.returncode, said))
        check("screens: %s (" % bbs.node.dir in said, "not the door's screens: %s" % said)
        check(not bbs.logged(), "--check logged: %r" % bbs.logged())
        if bbs_name != "enigma":
            check(bbs.node.drop() == before, "--check changed the drop file")
    finally:
        bbs.remove()


RUNS = {
    "synchronet-socket": lambda t: synchronet(t, "socket"),
    "synchronet-stdio": lambda t: synchronet(t, "stdio"),
    "synchronet-startup-dir": synchronet_startup_dir,
    "synchronet-check": lambda t: set_up_check(t, "synchronet"),
    "wwiv-stdio": lambda t: wwiv(t, "stdio"),
    "wwiv-door32": lambda t: wwiv(t, "door32"),
    "wwiv-door32-redirect": lambda t: wwiv(t, "door32-redirect"),
    "wwiv-listen": lambda t: (wwiv(t, "listen-port"), wwiv(t, "listen-unix")),
    "wwiv-check": lambda t: set_up_check(t, "wwiv"),
    "enigma": lambda t: enigma(t, "stdio"),
    "enigma-socket": lambda t: enigma(t, "socket"),
    "enigma-check": lambda t: set_up_check(t, "enigma"),
}


def mystic(text):
    node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, 0, 2))
    try:
        args, env = command(text.replace("%P", node.dir).replace("%N", "2"), node)
        plain_session(node, "fd-pty", args, env)
    finally:
        node.remove()


def raw_socket(text):
    pair = d.Door.handle_pair()
    node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, pair[1], 1))
    try:
        args, env = command(text.replace("/bbs/node1/door32.sys", node.drop_path), node)
        plain_session(node, "handle-socket", args, env, door_fd=pair, telnet=True)
    finally:
        node.remove()


def serial(text):
    node = d.Node()  # DOOR.SYS naming COM1:, line 1 of the configuration
    try:
        args, env = command(text, node)
        check(env.get("HINGEWORK_COM1"), "the guide names no device for COM1")
        del env["HINGEWORK_COM1"]  # the transport sets it to its pty
        plain_session(node, "serial", args, env)
    finally:
        node.remove()


def command(text, node):
    """A shell line's argv and the environment it sets, the installed paths
    as this node's."""
    words = shlex.split(text)
    env = {}
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    mapped = {"/usr/bin/zentharo": d.door_binary(), "/etc/zentharo/door.cfg": node.config_path,
              "/usr/share/zentharo/screens": os.path.join(SRC, "screens")}
    words = [mapped.get(w, w) for w in words]
    check(words and words[0] == d.door_binary(), "the command does not start the door: %r" % words)
    return words[1:], env


def plain_session(node, transport, args, env, door_fd=None, telnet=False):
    door = d.Door(node, transport, args=args, env=env, door_fd=door_fd)
    try:
        enter = b"\r\0" if telnet else b"\r"
        door.answer_probe()
        door.expect(d.PAUSE_PROMPT)
        door.send(enter)
        door.expect(d.PAUSE_PROMPT)
        door.send(enter)
        door.expect(d.MENU_PROMPT)
        door.send(b"Q" + enter)
        code = door.wait()
        check(code == 0, "exit status %r; stderr %r" % (code, node.stderr()))
        check(node.error_log() == b"", "logged: %r" % node.error_log())
    finally:
        door.close()


RUNS.update({"mystic": mystic, "raw-socket": raw_socket, "serial": serial})


def main():
    blocks = tested_blocks()
    missing = sorted(set(RUNS) - set(blocks))
    unknown = sorted(set(blocks) - set(RUNS))
    failed = len(missing) + len(unknown)
    for name in missing:
        print("FAIL %s: no guide has this tested block any more" % name)
    for name in unknown:
        print("FAIL %s: a tested block no run here knows" % name)
    for name, length, limit in too_long(blocks):
        failed += 1
        print("FAIL %s: a line of %d characters, where the BBS keeps %d" % (name, length, limit))

    def run(name):
        try:
            RUNS[name](blocks[name][1])
            return None
        except Exception:
            return traceback.format_exc()

    names = sorted(set(RUNS) & set(blocks))
    ran_ok = 0
    for name, failure in zip(names, d.run_parallel([lambda n=n: run(n) for n in names], workers=len(names))):
        print("%-4s %-22s %s" % ("ok" if failure is None else "FAIL", name, blocks[name][0]))
        if failure is not None:
            failed += 1
            print(failure)
        else:
            ran_ok += 1
    print("%d of %d guide commands ran" % (ran_ok, len(RUNS)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
