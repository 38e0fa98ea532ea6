#!/usr/bin/env bash
# The sysop's terminal of a local session as a sysop meets it, under tmux:
# several TERMs draw the CP437 art with no terminfo padding on screen, a C
# locale gets no byte beyond ASCII, a small terminal names the size it needs,
# a screen that clears with ESC [2J leaves the status lines standing, F9 off
# and on shows the screen the caller has meanwhile, and an unknown TERM ends
# the session with a message before anything is drawn.
set -euo pipefail
source "$(dirname "$0")/lib/tmux.sh" sysopterm

door="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}/zentharo"
src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"

# The example screens, a numbered one that clears the whole screen first and
# one that does not.
cp -r "$src/screens" "$work/node"
printf '\033[0m\033[2J\033[1;1H\033[1;32mSCREEN TWO \260\261\262\033[0m\r\n' >"$work/node/2"
printf '\033[0m\033[1;1H\033[1;36mSCREEN ONE\033[0m\r\n' >"$work/node/1"

pane() { t capture-pane -p -t door >"$work/pane" 2>/dev/null || true; }

# Waits up to 10 s for the pane to show a text (a grep pattern with -E).
expect() {
  for _ in $(seq 100); do
    pane
    grep -qE -- "$1" "$work/pane" && return 0
    sleep 0.1
  done
  fail "the pane never showed: $1"
}

# Starts the door in a fresh session of the given size with the given
# environment; its raw output is kept in $work/raw.
start() {
  local size="$1"
  shift
  t kill-session -t door 2>/dev/null || true
  rm -f "$work/raw" "$work/err"
  t new-session -d -x "${size%x*}" -y "${size#*x}" -s door \
    "cd '$work/node' && env $* '$door' LOCAL 2>'$work/err'; echo \"door exit \$?\"; sleep 60"
  t pipe-pane -o -t door "cat >>'$work/raw'"
}

status_rows() { tail -n 2 "$work/pane" | grep -q "HOME=Help"; }

# --- the art on every kind of terminal ---------------------------------------
for term in vt100 screen-256color linux xterm-256color; do
  start 80x25 TERM="$term" LC_ALL=C.UTF-8
  expect "ZENTHARO v1.7 - Compiled 02/25/94"
  expect "1 \(LOCAL\) SysOp"
  t send-keys -t door Enter
  expect "a screen-file viewer door"
  expect "Continue"
  grep -q '█' "$work/pane" || fail "TERM=$term: no blocks in the banner"
  grep -q '═' "$work/pane" || fail "TERM=$term: no box drawing"
  if grep -qF '$<' "$work/pane"; then fail "TERM=$term: terminfo padding on screen"; fi
  echo "ok: TERM=$term draws the CP437 art, no \$< on screen"
done

# --- a terminal that is not UTF-8 --------------------------------------------
start 80x25 TERM=screen LC_ALL=C
expect "ZENTHARO v1.7 - Compiled 02/25/94"
expect "HOME=Help"
t send-keys -t door Enter
expect "Continue"
sleep 0.5
[ -s "$work/raw" ] || fail "nothing was captured of the output"
if LC_ALL=C grep -q "$(printf '[\200-\377]')" "$work/raw"; then
  fail "LC_ALL=C: bytes beyond ASCII were sent: $(LC_ALL=C grep -o "$(printf '[\200-\377]')" "$work/raw" | head -3 | od -An -tx1)"
fi
if grep -qF '$<' "$work/pane"; then fail "LC_ALL=C: terminfo padding on screen"; fi
echo "ok: LC_ALL=C gets ASCII and line drawing only, no byte 0x80-0x9F"

# --- small terminals -------------------------------------------------------------
for size in 80x24 60x20; do
  start "$size" TERM=xterm LC_ALL=C.UTF-8
  expect "The console needs 80x25: this terminal is $size"
  [ "$(tail -n 1 "$work/pane" | grep -c 'needs 80x25')" = 1 ] || fail "$size: the notice is not on the last row"
  echo "ok: an $size terminal shows the size notice"
done
t resize-window -t door -x 80 -y 25
expect "HOME=Help"
if grep -q "needs 80x25" "$work/pane"; then fail "the notice stayed after the resize to 80x25"; fi
echo "ok: a resize to 80x25 brings the whole console back"

# --- the status lines and F9 -----------------------------------------------------
start 80x25 TERM=xterm-256color LC_ALL=C.UTF-8
expect "Press \(ENTER\) to Continue"
t send-keys -t door Enter
expect "Continue"
t send-keys -t door Enter
expect "to Quit"
t send-keys -t door 2 Enter
expect "SCREEN TWO ░▒▓"
expect "Continue"
status_rows || fail "after a screen that clears with ESC [2J the status lines are gone"
echo "ok: a screen starting with ESC [2J leaves rows 24 and 25 showing the status lines"
t send-keys -t door Enter
expect "to Quit"
t send-keys -t door F9
for _ in $(seq 50); do
  pane
  [ -z "$(tr -d ' \n' <"$work/pane")" ] && break
  sleep 0.1
done
[ -z "$(tr -d ' \n' <"$work/pane")" ] || fail "F9 did not blank the sysop's terminal"
t send-keys -t door 1 Enter
sleep 1
pane
[ -z "$(tr -d ' \n' <"$work/pane")" ] || fail "the blanked terminal showed the session"
t send-keys -t door F9
expect "SCREEN ONE"
status_rows || fail "F9 on did not bring the status lines back"
echo "ok: F9 off, a screen, F9 on shows that screen and the status lines"
t send-keys -t door Enter
expect "to Quit"
t send-keys -t door q Enter
expect "door exit 0"

# --- an unknown TERM ---------------------------------------------------------------
start 80x25 TERM=no-such-terminal LC_ALL=C.UTF-8
expect "door exit 5"
grep -q "TERM=no-such-terminal" "$work/err" || fail "the message does not name TERM: $(cat "$work/err")"
if grep -q "HOME=Help\|ZENTHARO" "$work/pane"; then fail "something was drawn for an unknown TERM"; fi
[ ! -e "$work/node/HINGWK.ERR" ] || fail "an error was logged: $(cat "$work/node/HINGWK.ERR")"
echo "ok: an unknown TERM ends the local session naming TERM, before anything is drawn"
echo "PASS"
