#!/usr/bin/env python3
"""Remote sessions of the real door, with a scripted caller on each line a
BBS can give it: /FD over a pty and over a socket pair, and the serial
device (HINGEWORK_COM1 naming a pty). The ANSI probe answered and not
answered, the menu and screen files byte for byte, Q with the write-back,
hang-ups at the menu, in a screen file and in the farewell, SIGHUP, SIGTERM
(also while a send stalls), SIGINT ignored, a serial device that cannot be
opened, a missing configuration file and a write-back onto a full disk.

Every case runs in its own node directory; the cases run in parallel."""

import os
import resource
import signal
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import doornode as d  # noqa: E402

BIG = 1 << 20


def node_with_big_screen():
    screens = {"MENU": d.screen("THE MENU"), "82": d.screen("OPENING"), "1": d.screen("SCREEN ONE", 3000),
               "2": d.screen("BIG ONE", BIG)}
    return d.Node(screens=screens)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_clean_end(node, door, renames, exit_code):
    check(exit_code == 0, "exit code %r" % exit_code)
    reason = d.written_back_ok(node, renames)
    check(reason is None, "write-back: %s" % reason)
    check(node.error_log() == b"", "error log: %r" % node.error_log())
    check(node.stderr() == b"", "stderr: %r" % node.stderr()[:500])
    if door.transport != "fd-socket" and door.caller >= 0:
        # The line is put back as the BBS handed it over.
        check(door.line_modes()[3] & termios.ICANON, "the pty was left raw")


def session(transport, body, node_maker=d.Node, **door_options):
    node = node_maker()
    renames = d.Renames(node.dir)
    door = d.Door(node, transport, **door_options)
    try:
        body(node, door, renames)
    finally:
        door.close()
        renames.close()
    node.remove()


def full_session(transport):
    def body(node, door, renames):
        door.to_menu()
        check(node.screens["82"] in door.received, "the opening screen, byte for byte")
        check(node.screens["MENU"] in door.received, "the menu, byte for byte")
        door.send(b"1\r")
        door.expect(d.PAUSE_PROMPT)
        check(node.screens["1"] in door.received, "screen 1, byte for byte")
        door.send(b"\r")
        door.expect(d.MENU_PROMPT)
        door.send(b"q\r")
        door.expect(d.RETURNING)
        check_clean_end(node, door, renames, door.wait())
        check(d.FAREWELL not in door.received, "Q ends without the farewell")
        if transport == "serial":
            check(not termios.tcgetattr(door.keep[0])[2] & termios.HUPCL, "HUPCL left on")

    def hupcl(modes):
        # The BBS left HUPCL on; the door's close must not drop DTR.
        modes[2] |= termios.HUPCL

    session(transport, body, serial_modes=hupcl if transport == "serial" else None)


def probe_unanswered_doorsys(transport):
    # DOOR.SYS says nothing of ANSI: after two silent probes the door keeps
    # ansi_mode 0, says it needs ANSI and ends with the farewell.
    def body(node, door, renames):
        door.expect(d.PROBE)
        probe_at = time.monotonic()
        door.expect(d.PAUSE_PROMPT, timeout=30)
        waited = time.monotonic() - probe_at
        check(waited >= 3.8, "the probes gave up after %.2f s" % waited)
        check(door.received.count(d.PROBE) == 2, "two probes")
        door.send(b"\r")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        door.expect(d.NEEDS_ANSI)
        door.expect(d.FAREWELL)
        check_clean_end(node, door, renames, door.wait())
    session(transport, body)


TRIBBS = ["1", "JOHN DOE", "SECRET", "10", "N", "Y", "60", "555-1234", "SPRINGFIELD", "01/01/70",
          "1", "1", "38400", "38400", "N", "Y", "Test BBS", "Sam Sysop"]


def tribbs_node():
    return d.Node(drop_name="TRIBBS.SYS", drop_bytes=d.door_sys_bytes(TRIBBS))


def probe_unanswered_ansi_kept(transport):
    # TRIBBS.SYS says ANSI: silent probes leave it so, and the menu is served.
    def body(node, door, renames):
        door.expect(d.PROBE)
        probe_at = time.monotonic()
        door.expect(d.PAUSE_PROMPT, timeout=30)
        waited = time.monotonic() - probe_at
        check(waited >= 3.8, "the probes gave up after %.2f s" % waited)
        door.send(b"\r")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        # TRIBBS.SYS says nothing of colour: the viewer asks.
        door.expect(b"[Y/n] > ")
        door.send(b"Y")
        door.expect(d.MENU_PROMPT)
        check(d.NEEDS_ANSI not in door.received, "ANSI from the drop file was lost")
        door.send(b"Q\r")
        check(door.wait() == 0, "exit code")
        lines = node.drop().split(b"\r\n")
        check(len(lines) == 19 and lines[-1] == b"", "TRIBBS.SYS not 18 whole lines")
        original = node.drop_bytes.split(b"\r\n")
        for n in range(18):
            if n != 6:
                check(lines[n] == original[n], "TRIBBS.SYS line %d: %r" % (n + 1, lines[n]))
        check(renames.count("TRIBBS.SYS") == 1, "written back once")
        check(node.error_log() == b"", "error log")
    session(transport, body, node_maker=tribbs_node)


def hangup_at_menu(transport):
    def body(node, door, renames):
        door.to_menu()
        door.hang_up()
        # Ended by the hang-up, not by the inactivity limit minutes later.
        check_clean_end(node, door, renames, door.wait(timeout=30))
        check("Carrier lost ... Loading Test BBS" in node.console(), "no Carrier lost on the console")
    session(transport, body)


def hangup_in_screen_file(transport):
    # The caller stops reading in the middle of a 1 MiB screen and hangs up:
    # the stalled send is dropped and the session ends through Carrier lost.
    def body(node, door, renames):
        door.to_menu()
        door.send(b"2\r")
        door.read_until_count(len(door.received) + 20000)
        time.sleep(0.2)
        door.hang_up()
        check_clean_end(node, door, renames, door.wait(timeout=5))
        check("Carrier lost ..." in node.console(), "no Carrier lost on the console")
    session(transport, body, node_maker=node_with_big_screen)


def hangup_in_farewell(transport):
    # Gone during the 3 s after "requires ANSI": the farewell's first send
    # finds the caller gone, CarrierLost runs inside EndSession, and the drop
    # file is written back once, by the inner end.
    def body(node, door, renames):
        door.expect(d.PAUSE_PROMPT, timeout=10)
        door.send(b"\r")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        door.expect(d.NEEDS_ANSI)
        time.sleep(0.5)
        door.hang_up()
        check_clean_end(node, door, renames, door.wait(timeout=10))
        check("Carrier lost ..." in node.console(), "no Carrier lost: the farewell was not cut")
    session(transport, body)


def sighup_alone(transport):
    def body(node, door, renames):
        door.to_menu()
        door.signal(signal.SIGHUP)
        check_clean_end(node, door, renames, door.wait(timeout=5))
        check("Carrier lost ..." in node.console(), "SIGHUP is a lost carrier")
    session(transport, body)


def sigterm_at_menu(transport):
    def body(node, door, renames):
        door.to_menu()
        door.signal(signal.SIGTERM)
        check_clean_end(node, door, renames, door.wait(timeout=5))
        check("Carrier lost" not in node.console(), "SIGTERM is no carrier loss")
    session(transport, body)


def sigterm_in_stalled_send(transport):
    # A caller who takes nothing stalls the 1 MiB screen; SIGTERM still ends
    # the session at once, with the write-back.
    def body(node, door, renames):
        door.to_menu()
        door.send(b"2\r")
        time.sleep(0.5)
        door.signal(signal.SIGTERM)
        sent_at = time.monotonic()
        code = None
        while door.proc.poll() is None and time.monotonic() - sent_at < 30 * d.slowness():
            time.sleep(0.01)  # still not reading
        code = door.wait(timeout=1)
        check(len(door.received) < BIG, "the caller read the whole screen after all")
        check_clean_end(node, door, renames, code)
    session(transport, body, node_maker=node_with_big_screen)


def sigint_ignored_remote(transport):
    def body(node, door, renames):
        door.to_menu()
        door.signal(signal.SIGINT)
        time.sleep(0.3)
        check(door.proc.poll() is None, "SIGINT ended a remote session")
        door.send(b"1\r")
        door.expect(d.PAUSE_PROMPT)
        door.send(b"\r")
        door.expect(d.MENU_PROMPT)
        door.send(b"Q\r")
        check_clean_end(node, door, renames, door.wait())
    session(transport, body)


def serial_device_missing(_transport):
    # A line failure: nobody was served, so nothing is written back.
    def body(node, door, renames):
        check(door.wait(timeout=10) == 5, "exit code %r" % door.exit_code)
        check(node.drop() == node.drop_bytes, "the drop file was touched")
        check(b"/nonexistent/ttyS0" in node.stderr(), "stderr: %r" % node.stderr())
        log = node.error_log()
        check(log.startswith(b"Hingework: ERROR #  68  in Line 21  ON ") and
              log.endswith(b" /nonexistent/ttyS0 - Device unavailable: the serial device of COM1 cannot be opened"
                           b" as a terminal\r\n"), "HINGWK.ERR: %r" % log)
    session("serial", body, env={"HINGEWORK_COM1": "/nonexistent/ttyS0"})


def missing_configuration(_transport):
    node = d.Node(config=False)
    door = d.Door(node, "fd-socket", args=[os.path.join(node.dir, "nosuch.cfg"), "/FD"])
    try:
        check(door.wait() == 3, "exit code %r" % door.exit_code)
        log = node.error_log().split(b"\r\n")
        check(len(log) == 2 and log[1] == b"", "one line in HINGWK.ERR: %r" % node.error_log())
        check(log[0].startswith(b"Hingework: ERROR #  53  in Line 10  ON "), "the line: %r" % log[0])
        # As the sysop wrote it, though matched upper-cased.
        check(log[0].endswith(b"/nosuch.cfg - File not found"), "the file is named: %r" % log[0])
        check(node.stderr().count(b"\n") == 1 and b"/nosuch.cfg" in node.stderr(), "stderr: %r" % node.stderr())
        check(node.drop() == node.drop_bytes, "the drop file was touched")
    finally:
        door.close()
    node.remove()


def full_disk(_transport):
    # A file-size limit below the drop file's size: the write-back fails,
    # the failure is logged, and the old DOOR.SYS is still there whole.
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))

    def body(node, door, renames):
        door.to_menu()
        door.send(b"Q\r")
        check(door.wait() == 6, "exit code %r" % door.exit_code)
        check(node.drop() == node.drop_bytes, "the old DOOR.SYS is not whole")
        check(renames.count("DOOR.SYS") == 0, "renamed anyway")
        check(node.leftovers() == [], "left %r" % node.leftovers())
        log = node.error_log()
        check(log.startswith(b"Hingework: ERROR #  61  in Line 9919  ON ") and log.count(b"\r\n") == 1,
              "HINGWK.ERR: %r" % log)
    session("fd-socket", body, preexec=limit)


PER_TRANSPORT = [full_session, probe_unanswered_doorsys, probe_unanswered_ansi_kept, hangup_at_menu,
                 hangup_in_screen_file, hangup_in_farewell, sighup_alone, sigterm_at_menu,
                 sigterm_in_stalled_send, sigint_ignored_remote]
ONCE = [serial_device_missing, missing_configuration, full_disk]


def main():
    cases = [(case, t) for case in PER_TRANSPORT for t in d.TRANSPORTS] + [(case, "-") for case in ONCE]
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    cases = [(c, t) for c, t in cases if only in c.__name__ or only == t]
    return d.run_cases(cases, workers=10)


if __name__ == "__main__":
    sys.exit(main())
