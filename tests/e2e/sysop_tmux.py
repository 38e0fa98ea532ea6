#!/usr/bin/env python3
"""The sysop at the console of a live session, end to end.

The real door runs under tmux (the sysop's terminal) with a PCBOARD.SYS
naming COM1, and HINGEWORK_COM1 naming the slave of a pty whose master this
script holds: the script is the caller. The sysop chats with the caller,
shells out and back, and presses every key of the sysop-key table in the
escape sequences that xterm, the Linux console, screen and tmux send; the
caller sends every byte value and the same sequences and triggers nothing;
F8 ends the session and the drop file comes back with the sysop's changes.
The caller's screen is the project's emulated PC screen fed with what the
caller received (tests/tools/callerscreen).
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ.get("HINGEWORK_BIN")
SRC = os.environ.get("HINGEWORK_SRC")
if not BIN or not SRC:
    sys.exit("HINGEWORK_BIN and HINGEWORK_SRC name the build and source directories")
if shutil.which("tmux") is None:
    print("SKIP: tmux is not installed")
    sys.exit(0)

DOOR = os.path.join(BIN, "zentharo")
CALLER_SCREEN = os.path.join(BIN, "tests", "callerscreen")
ESC = b"\x1b"


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def wait_until(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


# --- the caller -------------------------------------------------------------


class Caller:
    """The pty master: everything the door sends is kept, and the door's
    terminal probe is answered as an ANSI terminal does."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.received = bytearray()
        self.lock = threading.Lock()
        self.probes_answered = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.received += chunk
                probes = self.received.count(ESC + b"[6n")
            while self.probes_answered < probes:
                self.probes_answered += 1
                self.send(ESC + b"[1;1R")

    def send(self, data):
        os.write(self.master, data)

    def mark(self):
        with self.lock:
            return len(self.received)

    def since(self, mark):
        with self.lock:
            return bytes(self.received[mark:])

    def wait_for(self, text, mark=0, timeout=30.0):
        needle = text.encode("latin-1") if isinstance(text, str) else text
        wait_until("the caller to receive %r" % needle, lambda: needle in self.since(mark), timeout)

    def wait_quiet(self, quiet=0.6, timeout=10.0):
        """Until nothing has arrived for `quiet` seconds."""
        last = self.mark()
        since = time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.mark()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        fail("the door never stopped sending")

    def screen(self):
        """(rows of text, rows of attributes, (row, col)) of the caller's screen."""
        out = subprocess.run([CALLER_SCREEN], input=self.since(0), stdout=subprocess.PIPE, check=True).stdout
        lines = out.decode("utf-8").split("\n")
        return lines[0:25], lines[25:50], tuple(int(n) for n in lines[50].split())


# --- the sysop's terminal ---------------------------------------------------


class Sysop:
    def __init__(self, work):
        # A server socket in the test's own directory: no name shared with
        # another test, another copy of the suite or the one before.
        self.socket = os.path.join(work, "tmux.sock")
        self.conf = os.path.join(work, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\n")

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", self.conf, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=check).stdout.decode("utf-8", "replace")

    def start(self, command):
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "door", command)

    def stop(self):
        self.tmux("kill-server", check=False)

    def pane(self):
        rows = self.tmux("capture-pane", "-p", "-t", "door").split("\n")
        return (rows + [""] * 25)[:25]

    def keys(self, *names):
        """tmux key names, each on its own."""
        for name in names:
            self.tmux("send-keys", "-t", "door", name)
            time.sleep(0.15)  # more than the Esc wait, so each key comes alone

    def raw(self, data):
        """Bytes exactly as a terminal sends them for one key."""
        self.tmux("send-keys", "-t", "door", "-H", *["%02x" % b for b in data])
        time.sleep(0.15)

    def type(self, text):
        self.tmux("send-keys", "-t", "door", "-l", text)

    def wait_for(self, text, timeout=30.0):
        wait_until("the sysop's terminal to show %r" % text, lambda: any(text in r for r in self.pane()), timeout)

    def wait_row(self, row, what, condition, timeout=20.0):
        return wait_until(what + " on row %d: %r" % (row, self.pane()[row - 1]),
                          lambda: condition(self.pane()[row - 1]), timeout)

    # The figures of the status lines.
    def level(self):
        m = re.search(r"Sec\(0\)=(-?\d+)", self.pane()[24])
        return int(m.group(1)) if m else None

    def minutes_left(self):
        row = self.pane()[24]
        if "HOME=Help" not in row:
            return None
        return int(row[70:73])


# --- the node ---------------------------------------------------------------


def pad(text, width):
    return text.encode("latin-1").ljust(width, b" ")[:width]


def pcboard_sys():
    """A remote caller on node 7, COM1, 55 minutes left."""
    b = bytearray(b" " * 128)

    def put(offset, data):
        b[offset:offset + len(data)] = data

    put(0, b"-1"), put(2, b" 0"), put(4, b"-1"), put(6, b" 0")  # display, printer, page bell, alarm
    put(8, b" "), put(9, b"-1"), put(11, b"Y"), put(12, b"A")  # sysop flag, error corr., graphics, chat
    put(13, b"38400"), put(18, b"14400"), put(23, struct.pack("<H", 2))  # port rate, rate, user record
    put(25, pad("JOHN", 15)), put(40, pad("SECRET", 12))
    now = time.localtime()
    put(52, struct.pack("<H", now.tm_hour * 60 + now.tm_min)), put(54, struct.pack("<H", 0))
    put(56, ("%02d:%02d" % (now.tm_hour, now.tm_min)).encode())
    put(61, struct.pack("<H", 60)), put(63, struct.pack("<H", 100)), put(65, b"\x03")
    put(80, b"    "), put(84, pad(" JOHN DOE", 25))
    put(109, struct.pack("<H", 55)), put(111, b"\x07"), put(125, b"1")
    return bytes(b)


def user_record():
    b = bytearray(b" " * 400)
    b[25:49] = pad("SPRINGFIELD", 24)
    b[87:93] = b"940115"
    b[107] = 10  # security level
    b[108:110] = struct.pack("<H", 42)
    b[110] = 23
    return bytes(b)


def make_node(work):
    node = os.path.join(work, "node7")
    os.makedirs(node)
    os.makedirs(os.path.join(work, "bbs", "main"))
    with open(os.path.join(node, "PCBOARD.SYS"), "wb") as f:
        f.write(pcboard_sys())
    shutil.copy(os.path.join(SRC, "tests", "fixtures", "dropfiles", "pcboard", "PCBOARD.DAT"),
                os.path.join(node, "PCBOARD.DAT"))
    with open(os.path.join(work, "bbs", "main", "USERS"), "wb") as f:
        f.write(b"\0" * 400 + user_record() + b"\0" * 400)
    with open(os.path.join(node, "zentharo.cfg"), "wb") as f:
        f.write(os.path.join(node, "PCBOARD.SYS").encode() + b"\r\nThe Test Board\r\nSam\r\nSysop\r\n")
    screens = {
        "82": b"\x1b[0m\x1b[2J\x1b[1;1H\x1b[1;33mOPENING SCREEN\x1b[0m\r\n",
        "MENU": b"\x1b[0m\x1b[1;1H\x1b[1;36mTHE MENU\x1b[0m\r\n\x1b[44;37m  1 \xb0\xb1\xb2 First  \x1b[0m\r\n"
                + b"\x1b[5;31mblinking\x1b[0m\r\n",
        "1": b"\x1b[0m\x1b[1;1H\x1b[1;32mSCREEN ONE\x1b[0m\r\n",
    }
    for name, data in screens.items():
        with open(os.path.join(node, name), "wb") as f:
            f.write(data)
    return node


# --- the checks ---------------------------------------------------------------

# The sequences terminals send for the keys of the sysop-key table: xterm
# (normal and application cursor keys), the Linux console, screen and tmux.
KEY_SEQUENCES = {
    "Up": [b"\x1b[A", b"\x1bOA"],
    "Down": [b"\x1b[B", b"\x1bOB"],
    "Right": [b"\x1b[C", b"\x1bOC"],
    "Left": [b"\x1b[D", b"\x1bOD"],
    "Home": [b"\x1b[H", b"\x1bOH", b"\x1b[1~"],
    "F3": [b"\x1bOR", b"\x1b[[C"],
    "F4": [b"\x1bOS", b"\x1b[[D"],
    "F5": [b"\x1b[15~", b"\x1b[[E"],
    "F7": [b"\x1b[18~"],
    "F8": [b"\x1b[19~"],
    "F9": [b"\x1b[20~"],
    "F10": [b"\x1b[21~"],
    "Alt-X": [b"\x1bx", b"\x1bX"],
    "Alt-N": [b"\x1bn", b"\x1bN"],
}


def text_rows(screen, first, last):
    rows, attrs, _ = screen
    return rows[first - 1:last], attrs[first - 1:last]


def chat(caller, sysop):
    before = caller.screen()
    pane_before = sysop.pane()
    mark = caller.mark()
    sysop.raw(KEY_SEQUENCES["F10"][0])
    caller.wait_for("Sysop CHAT active at ", mark)
    sysop.wait_for("Sysop CHAT active at ")
    caller.send(b"hello sysop")
    caller.send(ESC)  # the caller's Esc ends nothing
    caller.send(b"\r")
    sysop.wait_for("hello sysop")
    sysop.type("hi caller")
    sysop.wait_for("hi caller")
    sysop.keys("Enter")
    caller.send(b"more\r")
    sysop.wait_for("more")
    caller.wait_quiet(0.3)
    rows = caller.screen()[0]
    if rows[2:5] != ["hello sysop", "hi caller", "more"]:
        fail("the caller's chat screen: %r" % rows[:6])
    pane = sysop.pane()
    if [r.rstrip() for r in pane[2:5]] != ["hello sysop", "hi caller", "more"]:
        fail("the sysop's chat screen: %r" % pane[:6])
    ended = caller.mark()
    sysop.keys("Escape")
    caller.wait_for("Sysop CHAT ended at ", ended)
    caller.wait_for("Continue", ended)
    caller.wait_quiet(0.3)
    caller.send(b"\r")
    caller.wait_quiet()
    after = caller.screen()
    if text_rows(after, 1, 23) != text_rows(before, 1, 23) or after[2] != before[2]:
        fail("the caller's screen did not come back as it was:\n%s\n---\n%s"
             % ("\n".join(before[0][:23]), "\n".join(after[0][:23])))
    sysop.wait_row(23, "the prompt back", lambda r: r == pane_before[22])
    if sysop.pane()[:23] != pane_before[:23]:
        fail("the sysop's screen did not come back as it was")
    print("ok: F10 chat, both sides type, only the sysop's Esc ends it, both screens come back")


def shell(caller, sysop):
    before = caller.screen()
    mark = caller.mark()
    sysop.raw(KEY_SEQUENCES["F5"][0])
    caller.wait_for("Sysop has exited to DOS ...", mark)
    sysop.wait_for("door-shell$")
    caller.wait_quiet(0.3)
    in_shell = caller.mark()
    caller.send(b"\rcd")  # an Enter for the pause to come, then more of the answer
    time.sleep(0.5)
    if caller.since(in_shell):
        fail("the door answered the caller while the sysop was in the shell")
    sysop.type("echo in-the-shell")
    sysop.keys("Enter")
    sysop.wait_for("in-the-shell")
    sysop.type("exit")
    sysop.keys("Enter")
    caller.wait_for("I'm back. Thanks for waiting!", in_shell)
    wait_until("the caller's bytes read after the shell",
               lambda: caller.screen()[0][22] == before[0][22] + "cd")
    caller.wait_quiet()
    after = caller.screen()
    rows_before, attrs_before = text_rows(before, 1, 22)
    rows_after, attrs_after = text_rows(after, 1, 22)
    if rows_after != rows_before or attrs_after != attrs_before:
        fail("the caller's screen did not come back after the shell")
    if after[0][22] != before[0][22] + "cd" or after[2] != (before[2][0], before[2][1] + 2):
        fail("what the caller sent during the shell was not read afterwards: %r" % after[0][22])
    sysop.wait_row(23, "the answer so far", lambda r: r.rstrip().endswith("abcd"))
    print("ok: F5 shell on the sysop's terminal, exit comes back, the caller's bytes are read afterwards")

    # The Linux console's F5 opens the shell as well.
    mark = caller.mark()
    sysop.raw(KEY_SEQUENCES["F5"][1])
    caller.wait_for("Sysop has exited to DOS ...", mark)
    sysop.wait_for("door-shell$")
    sysop.type("exit")
    sysop.keys("Enter")
    caller.wait_for("I'm back.", mark)
    caller.wait_for("Continue", mark)
    caller.send(b"\r")
    caller.wait_quiet()


def keys(caller, sysop):
    """Every other key of the table, in every family's sequence."""
    sysop.wait_row(25, "the information line", lambda r: "HOME=Help" in r)
    level = sysop.level()
    for seq in KEY_SEQUENCES["Right"]:
        sysop.raw(seq)
        level += 1
        sysop.wait_row(25, "level %d" % level, lambda r, want=level: "Sec(0)=%d " % want in r + " ")
    for seq in KEY_SEQUENCES["Left"] + KEY_SEQUENCES["Left"][:1]:
        sysop.raw(seq)
        level -= 1
        sysop.wait_row(25, "level %d" % level, lambda r, want=level: "Sec(0)=%d " % want in r + " ")
    for name, step in (("Up", 5), ("Down", -5)):
        for seq in KEY_SEQUENCES[name]:
            left = sysop.minutes_left()
            sysop.raw(seq)
            # A minute of the session may pass meanwhile.
            sysop.wait_row(25, "%s: %d %+d minutes" % (name, left, step),
                           lambda r, was=left, step=step: "HOME=Help" in r and int(r[70:73]) - was in (step, step - 1))
    print("ok: Up, Down, Right and Left give and take time and level")

    # The status refresh on every 30th second of the time of day redraws the
    # information lines over the help bar: start this part just after one, so
    # that even a slow, loaded machine has the whole half minute for it.
    while not 0.5 <= time.time() % 30 <= 3:
        time.sleep(0.1)
    help_shown = False
    for seq in KEY_SEQUENCES["Home"]:
        sysop.raw(seq)
        help_shown = not help_shown
        sysop.wait_row(25, "Home", lambda r, want=help_shown: ("F10=Chat" in r) == want)
    flags = {"F3": (11, "N"), "F4": (23, "Y"), "F7": (46, "N")}  # column on row 25, as the drop file has it
    for name, (col, state) in flags.items():
        for seq in KEY_SEQUENCES[name]:
            sysop.raw(seq)
            state = "Y" if state == "N" else "N"
            sysop.wait_row(25, name, lambda r, c=col, s=state: "F10=Chat" in r and r[c] == s)
        flags[name] = (col, state)
    sysop.keys("F7")  # tmux's own key name, once more
    flags["F7"] = (46, "N")
    sysop.wait_row(25, "F7", lambda r: r[46] == "N")
    sysop.keys("Home")
    sysop.wait_row(25, "Home", lambda r: "HOME=Help" in r)
    print("ok: Home and F3, F4, F7 show the help bar with the toggled flags")

    flag = " "
    for seq, letter in ((b"\x1bx", "X"), (b"\x1bX", "X"), (b"\x1bn", "N"), (b"\x1bN", "N")):
        sysop.raw(seq)
        flag = " " if flag == letter else letter
        sysop.wait_row(24, "sysop flag %r" % flag, lambda r, f=flag: len(r) > 73 and r[73] == f or (f == " " and len(r) <= 73))
    sysop.keys("M-x")
    sysop.wait_row(24, "sysop flag X", lambda r: len(r) > 73 and r[73] == "X")
    sysop.keys("M-n")
    sysop.wait_row(24, "sysop flag N", lambda r: len(r) > 73 and r[73] == "N")
    print("ok: Alt-X and Alt-N set and clear the sysop flag")

    sysop.raw(KEY_SEQUENCES["F9"][0])
    wait_until("a blank local display", lambda: all(not r.strip() for r in sysop.pane()))
    mark = caller.mark()
    caller.send(b"x")
    caller.wait_for("x", mark)
    time.sleep(0.3)
    if any(r.strip() for r in sysop.pane()):
        fail("the blanked display shows the session")
    caller.send(b"\x08")
    caller.wait_quiet(0.3)
    sysop.keys("F9")
    sysop.wait_row(25, "the status lines back", lambda r: "HOME=Help" in r)
    print("ok: F9 blanks the sysop's terminal and brings it back")
    return level, flags


def caller_triggers_nothing(caller, sysop, level):
    pane_before = sysop.pane()
    mark = caller.mark()
    every_byte = bytes(b for b in range(256) if b != 13)
    caller.send(every_byte)
    for sequences in KEY_SEQUENCES.values():
        for seq in sequences:
            caller.send(seq)
            time.sleep(0.05)
    caller.send(ESC)
    caller.send(b"\x11")  # XON: the line has software flow control, and an XOFF went by
    time.sleep(1.0)
    caller.wait_quiet()
    sent = caller.since(mark)
    for text in (b"CHAT", b"exited to DOS", b"Thank you", b"I'm back"):
        if text in sent:
            fail("a byte from the caller triggered a sysop function: %r" % text)
    pane = sysop.pane()
    if "HOME=Help" not in pane[24] or sysop.level() != level or pane[23][73:74] != pane_before[23][73:74]:
        fail("the status lines changed from the caller's bytes:\n%s\n%s" % (pane[23], pane[24]))
    caller.send(b"\r")
    caller.wait_for("to Quit", mark + len(sent))
    caller.wait_quiet()
    print("ok: the caller sent every byte value and every key's sequences and triggered nothing")


def main():
    work = tempfile.mkdtemp()
    sysop = Sysop(work)
    caller = Caller()
    try:
        node = make_node(work)
        env = {
            "HINGEWORK_COM1": caller.path,
            "HINGEWORK_DRIVE_C": work,
            "SHELL": "/bin/sh",
            "PS1": "door-shell$ ",
            "ENV": "",
            "LC_ALL": "C.UTF-8",
        }
        exports = " ".join("%s='%s'" % kv for kv in env.items())
        sysop.start("cd '%s' && env %s '%s' '%s'; echo \"door exit $?\"; sleep 120"
                    % (node, exports, DOOR, os.path.join(node, "zentharo.cfg")))

        caller.wait_for("Compiled 02/25/94", timeout=15)
        caller.wait_for("Continue")
        sysop.wait_for("JOHN DOE")
        caller.send(b"\r")
        caller.wait_for("OPENING SCREEN")
        caller.wait_for("Continue", caller.mark() - 200)
        caller.wait_quiet(0.3)
        caller.send(b"\r")
        caller.wait_for("to Quit")
        caller.wait_quiet(0.3)
        caller.send(b"ab")
        caller.wait_for("b\x1b[0m")
        caller.wait_quiet(0.3)
        sysop.wait_row(23, "the answer so far", lambda r: r.rstrip().endswith("ab"))

        chat(caller, sysop)
        shell(caller, sysop)
        level, flags = keys(caller, sysop)
        caller_triggers_nothing(caller, sysop, level)

        mark = caller.mark()
        sysop.raw(KEY_SEQUENCES["F8"][0])
        caller.wait_for("Thank you for using ", mark)
        sysop.wait_for("door exit 0")
        with open(os.path.join(node, "PCBOARD.SYS"), "rb") as f:
            record = f.read()
        want = {2: flags["F3"][1], 4: flags["F4"][1], 6: flags["F7"][1]}
        for offset, state in want.items():
            if record[offset:offset + 2] != (b"-1" if state == "Y" else b" 0"):
                fail("PCBOARD.SYS offset %d is %r, not %s" % (offset, record[offset:offset + 2], state))
        if record[8:9] != b"N":
            fail("the sysop flag went back as %r" % record[8:9])
        if os.path.exists(os.path.join(node, "HINGWK.ERR")):
            fail("an error was logged: " + open(os.path.join(node, "HINGWK.ERR")).read())
        print("ok: F8 sends the caller back with the farewell, and PCBOARD.SYS carries the toggles and the flag")
        print("PASS")
        return 0
    except Failure as failure:
        print("FAIL: %s" % failure)
        print("--- sysop's terminal ---")
        print("\n".join(sysop.pane()))
        print("--- caller's screen ---")
        try:
            print("\n".join(caller.screen()[0]))
        except Exception:  # the screen tool itself may be what failed
            pass
        return 1
    finally:
        sysop.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
