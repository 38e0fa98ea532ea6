#!/usr/bin/env bash
# A door's own option, on the real program (the example door ONELINERS and
# its --lines): --help lists it after the framework's options, a value with
# LOCAL or /FD in it is the option's and not a switch (--check reads the
# session as a remote one), and an option neither knows is still refused
# with status 2.
set -euo pipefail
bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}"
bin="$(cd "$bin" && pwd)"
door="$bin/examples/oneliners/oneliners"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

help="$("$door" --help)"
own="$(sed -n '/^Options of this door:$/,/^$/p' <<<"$help")"
grep -q -- '--lines N' <<<"$own" || fail "--help lists no --lines among the door's options: $help"
grep -q -- '--door-data DIR' <<<"$help" || fail "--help lists no --door-data"
echo "ok: --help lists the door's own option"

printf '%s\r\nTHE BOARD\r\nSam\r\nSysop\r\n' "$work/DOOR.SYS" >"$work/door.cfg"
printf 'COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJOHN DOE\r\nSPRINGFIELD\r\n' >"$work/DOOR.SYS"
for n in $(seq 12 52); do printf '0\r\n' >>"$work/DOOR.SYS"; done
sed -i '19s/.*/60\r/' "$work/DOOR.SYS"
status=0
out="$(cd "$work" && "$door" --check "$work/door.cfg" --lines /srv/local/x --door-data "$work" 2>&1)" || status=$?
grep -q "session: a local test session" <<<"$out" && fail "the option's value started a local session: $out"
grep -q "door data: $work" <<<"$out" || fail "--check says nothing of the data directory: $out"
echo "ok: a value holding LOCAL is the option's, not a switch"

status=0
out="$("$door" LOCAL --line 5 2>&1)" || status=$?
[ "$status" = 2 ] || fail "an unknown option ended with $status, not 2: $out"
grep -q "unknown option --line" <<<"$out" || fail "the refusal does not name --line: $out"
echo "ok: an option neither knows is refused with status 2"
echo PASS
