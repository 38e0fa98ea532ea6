#!/usr/bin/env bash
# A local test session of the real door under tmux, as a sysop runs it:
# the title banner, the opening screen, the menu, a numbered screen, and Q
# ending with "Returning you to DOS" and the terminal put back.
set -euo pipefail
source "$(dirname "$0")/lib/tmux.sh" local

door="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}/zentharo"
export LC_ALL=C.UTF-8 LANG=C.UTF-8

mkdir "$work/node"
printf '\033[0m\033[2J\033[1;1H\033[1;33mOPENING \333\333 SCREEN\033[0m\r\n' >"$work/node/82"
printf '\033[0m\033[1;1H\033[1;36mTHE MENU\033[0m\r\n  1  First screen\r\n' >"$work/node/menu"
printf '\033[0m\033[1;1H\033[1;32mSCREEN ONE \260\261\262\033[0m\r\n' >"$work/node/1"

# Waits up to 10 s for the pane to show a text.
expect() {
  for _ in $(seq 100); do
    t capture-pane -p -t door >"$work/pane" 2>/dev/null || true
    grep -qF -- "$1" "$work/pane" && return 0
    sleep 0.1
  done
  fail "the pane never showed: $1"
}

t new-session -d -x 80 -y 25 -s door \
  "cd '$work/node' && HINGEWORK_CONSOLE_DUMP='$work/dump' '$door' LOCAL; echo \"door exit \$?\"; sleep 60"

expect "ZENTHARO v1.7 - Compiled 02/25/94"
expect "Press (ENTER) to Continue"
expect "1 (LOCAL) SysOp"
t send-keys -t door Enter
expect "OPENING ██ SCREEN"
t send-keys -t door Enter
expect "THE MENU"
expect "Enter the Screen Number to View or Q to Quit:"
t send-keys -t door 1 Enter
expect "SCREEN ONE ░▒▓"
t send-keys -t door Enter
expect "THE MENU"
t send-keys -t door 42 Enter  # not a screen: the menu again
expect "THE MENU"
t send-keys -t door q Enter
expect "door exit 0"

grep -qF "Returning you to DOS" "$work/dump" || fail "the console did not end with Returning you to DOS"
[ "$(t display-message -p -t door '#{alternate_on} #{cursor_flag}')" = "0 1" ] || fail "the terminal was not put back"
[ ! -e "$work/node/HINGWK.ERR" ] || fail "an error was logged: $(cat "$work/node/HINGWK.ERR")"
echo "PASS"
