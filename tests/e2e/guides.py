#!/usr/bin/env python3
"""Every command line the BBS guides in docs/ give, run as the guide says:
taken from the guide's text (the block after each "tested" mark), the BBS's
specifiers filled in as that BBS fills them, and the BBS's side played by
this script: its drop file where the command line names it, the caller on
the descriptors that BBS hands over. Each session reaches the menu on the
example screens and ends on Q with status 0."""

import json
import os
import re
import shlex
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

SRC = os.environ["HINGEWORK_SRC"]
DOCS = os.path.join(SRC, "docs")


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


def door32(line_type, handle, node):
    lines = [str(line_type), str(handle), "38400", "A BBS 1.0", "1", "JOHN DOE", "JD", "50", "60", "1", str(node)]
    return "".join(x + "\r\n" for x in lines).encode()


def command(text, fill, node):
    """The block's command line as argv and environment, its installed paths
    and the BBS's specifiers filled in."""
    for specifier, value in fill.items():
        text = text.replace(specifier, value)
    words = shlex.split(text)
    env = {}
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return install_paths(words, node), env


def install_paths(words, node):
    mapped = {"/usr/bin/zentharo": d.door_binary(), "/etc/zentharo/door.cfg": node.config_path,
              "/usr/share/zentharo/screens": os.path.join(SRC, "screens")}
    words = [mapped.get(w, w) for w in words]
    check(words and words[0] == d.door_binary(), "the command does not start the door: %r" % words)
    return words[1:]


def session(node, transport, args, env=None, door_fd=None, telnet=False):
    door = d.Door(node, transport, args=args, env=env or {}, door_fd=door_fd)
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


def synchronet_stdio(text):
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(0, -1, 3))
    try:
        args, env = command(text, {"%n": node.dir + "/", "%#": "3"}, node)
        session(node, "fd-pty", args, env)
    finally:
        node.remove()


def synchronet_socket(text):
    pair = d.Door.handle_pair()
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(2, pair[1], 3))
    try:
        args, env = command(text, {"%n": node.dir + "/", "%#": "3"}, node)
        session(node, "handle-socket", args, env, door_fd=pair)
    finally:
        node.remove()


def mystic(text):
    node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, 0, 2))
    try:
        args, env = command(text, {"%P": node.dir, "%N": "2"}, node)
        session(node, "fd-pty", args, env)
    finally:
        node.remove()


def enigma(text):
    node = d.Node(drop_name="DOOR32.SYS", drop_bytes=door32(2, -1, 4))
    try:
        cmd = re.search(r"^\s*cmd:\s*(\S+)\s*$", text, re.M).group(1)
        listed = json.loads(re.search(r"^\s*args:\s*(\[.*\])\s*$", text, re.M).group(1))
        check(re.search(r"^\s*io:\s*stdio\s*$", text, re.M), "the guide's module does not say io: stdio")
        check(re.search(r"^\s*encoding:\s*cp437\s*$", text, re.M), "the guide's module does not keep cp437")
        filled = [a.replace("{dropFilePath}", node.drop_path).replace("{node}", "4") for a in listed]
        session(node, "fd-pty", install_paths([cmd] + filled, node))
    finally:
        node.remove()


def raw_socket(text):
    pair = d.Door.handle_pair()
    node = d.Node(drop_name="door32.sys", drop_bytes=door32(2, pair[1], 1))
    try:
        args, env = command(text.replace("/bbs/node1/door32.sys", node.drop_path), {}, node)
        session(node, "handle-socket", args, env, door_fd=pair, telnet=True)
    finally:
        node.remove()


def serial(text):
    node = d.Node()  # DOOR.SYS naming COM1:, line 1 of the configuration
    try:
        args, env = command(text, {}, node)
        check(env.get("HINGEWORK_COM1"), "the guide names no device for COM1")
        del env["HINGEWORK_COM1"]  # the transport sets it to its pty
        session(node, "serial", args, env)
    finally:
        node.remove()


RUNS = {"synchronet-stdio": synchronet_stdio, "synchronet-socket": synchronet_socket, "mystic": mystic,
        "enigma": enigma, "raw-socket": raw_socket, "serial": serial}


def main():
    blocks = tested_blocks()
    missing = sorted(set(RUNS) - set(blocks))
    unknown = sorted(set(blocks) - set(RUNS))
    failed = len(missing) + len(unknown)
    for name in missing:
        print("FAIL %s: no guide has this tested block any more" % name)
    for name in unknown:
        print("FAIL %s: a tested block no run here knows" % name)

    def run(name):
        try:
            RUNS[name](blocks[name][1])
            return None
        except Exception:
            return traceback.format_exc()

    names = sorted(set(RUNS) & set(blocks))
    for name, failure in zip(names, d.run_parallel([lambda n=n: run(n) for n in names], workers=len(names))):
        print("%-4s %-18s %s" % ("ok" if failure is None else "FAIL", name, blocks[name][0]))
        if failure is not None:
            failed += 1
            print(failure)
    print("%d of %d guide commands ran" % (len(names) - (failed - len(missing) - len(unknown)), len(RUNS)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
