#!/usr/bin/env bash
# The sysop's terminal under a real terminal: a detached tmux server at
# 80 x 25 runs paintprobe, and the pane must show exactly the console's cells
# (CP437 art included), clip and repaint on a resize, and be put back as it
# was on exit. Then keyprobe gets keys through send-keys and must decode them
# as the door expects.
set -euo pipefail
source "$(dirname "$0")/lib/tmux.sh" terminal

bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}/tests"
src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# Waits up to 10 s for a file to hold something.
wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 never appeared"
}

# Waits up to 5 s for the pane's first $2 rows, cut to $3 columns, to be the
# dump's; tmux takes the bytes in its own time.
expect_pane() {
  local target="$1" rows="$2" cols="$3"
  head -n "$rows" "$work/dump" | cut -c "1-$cols" >"$work/want"
  for _ in $(seq 50); do
    t capture-pane -p -N -t "$target" | head -n "$rows" | cut -c "1-$cols" >"$work/pane"
    cmp -s "$work/want" "$work/pane" && return 0
    sleep 0.1
  done
  diff "$work/want" "$work/pane" | head -20 || true
  fail "the pane does not show the console's cells ($rows x $cols)"
}

pane_flags() { t display-message -p -t "$1" '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}'; }

# --- painting -------------------------------------------------------------
art="$src/tests/fixtures/console_art.ans"
[ -f "$art" ] || art=""
t new-session -d -s paint -x 80 -y 25 \
  "stty -g >'$work/before'; '$bin/paintprobe' '$work/dump' $art; echo \$? >'$work/rc';
   stty -g >'$work/after'; echo restored; sleep 300"
wait_for_file "$work/dump"
[ "$(t display-message -p -t paint '#{pane_width}x#{pane_height}')" = 80x25 ] || fail "the pane is not 80 x 25"
[ "$(wc -l <"$work/dump")" -eq 25 ] || fail "the dump is not 25 rows"
grep -q '[^ -~]' "$work/dump" || fail "the screen holds no CP437 glyph beyond ASCII"
expect_pane paint 25 80
echo "ok: the pane shows the console's 80 x 25 cells"

t resize-window -t paint -x 60 -y 20
expect_pane paint 19 60
for _ in $(seq 50); do
  t capture-pane -p -t paint | sed -n 20p >"$work/notice"
  grep -q "needs 80x25: this terminal is 60x20" "$work/notice" && break
  sleep 0.1
done
grep -q "needs 80x25: this terminal is 60x20" "$work/notice" || fail "no size notice on the last row: $(cat "$work/notice")"
echo "ok: a 60 x 20 terminal shows what fits and the size it needs"
t resize-window -t paint -x 80 -y 25
expect_pane paint 25 80
echo "ok: back at 80 x 25 everything is repainted"

t send-keys -t paint s
wait_for_file "$work/dump.shell"
[ "$(pane_flags paint)" = "0 1 0 0" ] || fail "the shell got the terminal in program mode: $(pane_flags paint)"
cmp -s "$work/before" "$work/dump.shell" || fail "the shell got other terminal modes than the door started with"
sleep 1
expect_pane paint 25 80
echo "ok: a shell gets the terminal in its normal mode, and the screen is repainted after it"

t send-keys -t paint x
wait_for_file "$work/rc"
[ "$(cat "$work/rc")" = 0 ] || fail "paintprobe ended with $(cat "$work/rc")"
wait_for_file "$work/after"
cmp -s "$work/before" "$work/after" || fail "the terminal modes were not put back: $(cat "$work/before") / $(cat "$work/after")"
sleep 0.2
[ "$(pane_flags paint)" = "0 1 0 0" ] || fail "after exit (alternate cursor keypad-cursor keypad): $(pane_flags paint)"
t capture-pane -p -e -t paint >"$work/after_pane"
grep -qx 'restored' "$work/after_pane" || fail "the text after exit is not plain: $(grep restored "$work/after_pane" | od -c | head -3)"
if grep -q '═' "$work/after_pane"; then fail "the art is still on the normal screen"; fi
echo "ok: the terminal is put back (modes, screen, cursor, keypad, attributes)"

# --- keys -----------------------------------------------------------------
t new-session -d -s keys -x 80 -y 25 "'$bin/keyprobe' '$work/keys'; echo \$? >'$work/keys_rc'; sleep 300"
wait_for_file "$work/keys"
# tmux key name, then what the door must get.
keys=(
  "F10    00 44"
  "Up     00 48"
  "M-x    00 2D"
  "Escape 1B"
  "BSpace 08"
  "Down   00 50"
  "Left   00 4B"
  "Right  00 4D"
  "Home   00 47"
  "F1     00 3B"
  "F5     00 3F"
  "M-n    00 31"
  "Enter  0D"
)
echo ready >"$work/keys_want"
for row in "${keys[@]}"; do
  read -r name code <<<"$row"
  t send-keys -t keys "$name"
  echo "$code" >>"$work/keys_want"
  # More than the Esc wait, so each key arrives alone.
  sleep 0.15
done
t send-keys -t keys q
wait_for_file "$work/keys_rc"
[ "$(cat "$work/keys_rc")" = 0 ] || fail "keyprobe ended with $(cat "$work/keys_rc")"
diff "$work/keys_want" "$work/keys" || fail "keys decoded wrongly (TERM=$(t show-options -gv default-terminal))"
echo "ok: F10, Up, Alt-X, Esc, Backspace and the rest decode as on a PC"
