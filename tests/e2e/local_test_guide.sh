#!/usr/bin/env bash
# The local-test guide (docs/local-test.md) followed by the letter on the
# door as installed: its shell blocks, taken from the guide's text, run under
# tmux with the install's own paths. The local session shows the banner with
# the package's version, the installed opening screen, menu and screen 1 as
# they are, and ends on Q; the caller's side over /FD reaches the menu, says
# goodbye with the BBS's name and writes DOOR.SYS back, and with
# --charset utf8 shows the same screens on the caller's UTF-8 terminal.
# Then the installed sample configuration, with only its drop-file line
# changed, serves a session the same way.
set -euo pipefail
source "$(dirname "$0")/lib/tmux.sh" guide

bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}"
src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# Waits up to 15 s for the pane to show a text.
expect() {
  for _ in $(seq 150); do
    t capture-pane -p -t "$1" >"$work/pane" 2>/dev/null || true
    grep -qF -- "$2" "$work/pane" && return 0
    sleep 0.1
  done
  fail "the pane never showed: $2"
}

# The door as the package installs it, under /usr.
root="$work/root"
DESTDIR="$root" cmake --install "$bin" --prefix /usr --component door >/dev/null
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$bin/CPackConfig.cmake")"
screens="$root/usr/share/zentharo/screens"
home="$work/home"
mkdir "$home"

# The guide's shell blocks, in order, on the install's paths.
awk -v dir="$work" '/^```sh$/ { n++; on = 1; next } /^```$/ { on = 0 } on { print > (dir "/block" n ".sh") }' \
  "$src/docs/local-test.md"
[ -f "$work/block2.sh" ] && [ ! -f "$work/block3.sh" ] ||
  fail "docs/local-test.md no longer has its two shell blocks (a local session, the caller's side)"
sed -i "s|/usr/share/zentharo|$root/usr/share/zentharo|g" "$work/block1.sh" "$work/block2.sh"

# Runs a block in a new 80 x 25 pane as the sysop would, the installed door
# first on PATH; the pane says how it ended.
run_block() {
  local name="$1" block="$2" dir="$3"
  t new-session -d -x 80 -y 25 -s "$name" \
    "cd '$dir' && HOME='$home' PATH='$root/usr/bin:$PATH' HINGEWORK_CONSOLE_DUMP='$work/$name.dump' bash -e '$block';
     echo \"door exit \$?\"; sleep 120"
  # Everything the door sends to the terminal, for what is gone at the end.
  t pipe-pane -t "$name" -o "cat >>'$work/$name.bytes'"
}

# Rows 1 to 22 of the pane are the screen file's text rows.
expect_screen() {
  local pane="$1" name="$2"
  python3 "$src/scripts/make-screens.py" --check --dir "$screens" --show "$name" |
    sed -n 's/^ *[0-9]*|//p' | head -22 | sed 's/ *$//' >"$work/want"
  grep -q '[^ ]' "$work/want" || fail "make-screens.py shows no rows of $name"
  for _ in $(seq 50); do
    t capture-pane -p -t "$pane" | head -22 | sed 's/ *$//' >"$work/got"
    cmp -s "$work/want" "$work/got" && return 0
    sleep 0.1
  done
  diff "$work/want" "$work/got" | head -20 || true
  fail "the pane does not show the installed screen $name"
}

# --- the local session -----------------------------------------------------
run_block local "$work/block1.sh" "$home"
expect local "ZENTHARO v$version - Compiled 02/25/94"
expect local "1 (LOCAL) SysOp"
t send-keys -t local Enter
expect_screen local 82
t send-keys -t local Enter
expect local "Enter the Screen Number to View or Q to Quit:"
expect_screen local MENU
t send-keys -t local 1 Enter
expect_screen local 1
t send-keys -t local Enter
expect local "Enter the Screen Number to View or Q to Quit:"
t send-keys -t local q Enter
expect local "door exit 0"
grep -qF "Returning you to DOS" "$work/local.dump" || fail "the local session did not end with Returning you to DOS"
node="$home/zentharo-test"
for name in 82 MENU 1; do
  cmp -s "$screens/$name" "$node/$name" || fail "the guide did not copy the screen $name"
done
[ ! -e "$node/HINGWK.ERR" ] || fail "an error was logged: $(cat "$node/HINGWK.ERR")"
echo "ok: the guide's local session runs the installed door on the installed screens"

# A caller's session over /FD in the pane: the pane is the caller's terminal.
caller_session() {
  local name="$1" bbs="$2"
  expect "$name" "to Continue"
  t send-keys -t "$name" Enter
  expect "$name" "to Continue"
  t send-keys -t "$name" Enter
  expect "$name" "Enter the Screen Number to View or Q to Quit:"
  t send-keys -t "$name" 1 Enter
  expect "$name" "to Continue"
  t send-keys -t "$name" Enter
  expect "$name" "Enter the Screen Number to View or Q to Quit:"
  t send-keys -t "$name" q Enter
  expect "$name" "door exit 0"
  # The words and the name, colours between them and nothing else.
  grep -aqP "Returning you to(\e\[[0-9;]*m)* \Q$bbs\E (\e\[[0-9;]*m)*\.\.\.\." "$work/$name.bytes" ||
    fail "$name: no goodbye naming $bbs"
}

# DOOR.SYS as the door writes it back: the guide's 20 lines as CR LF lines
# (none added), the caller kept, the minutes left on line 19.
check_written_back() {
  local file="$1" minutes
  [ "$(wc -l <"$file")" = 20 ] || fail "$file written back with $(wc -l <"$file") lines"
  [ "$(grep -c $'\r$' "$file")" = 20 ] || fail "$file: not CR LF lines"
  [ "$(sed -n 10p "$file" | tr -d '\r')" = "JANE CALLER" ] || fail "$file: line 10 is $(sed -n 10p "$file")"
  minutes="$(sed -n 19p "$file" | tr -d '\r')"
  [ "$minutes" = 60 ] || [ "$minutes" = 59 ] || fail "$file: line 19 (minutes left) is $minutes"
}

# --- the caller's side -----------------------------------------------------
{ echo "cd '$node'"; cat "$work/block2.sh"; } >"$work/block2_here.sh"
run_block caller "$work/block2_here.sh" "$node"
caller_session caller "My Board"
check_written_back "$node/DOOR.SYS"
grep -qF "JANE CALLER" "$node/console.txt" || fail "the console dump does not show the caller"
[ ! -e "$node/HINGWK.ERR" ] || fail "an error was logged: $(cat "$node/HINGWK.ERR")"
echo "ok: the guide's caller session reaches the menu, ends on Q and writes DOOR.SYS back"

# The same with --charset utf8, as the guide says: the caller's UTF-8
# terminal shows each screen as the sysop's console does.
{ echo "cd '$node'"; sed '$s/$/ --charset utf8/' "$work/block2.sh"; } >"$work/block2_utf8.sh"
run_block utf8 "$work/block2_utf8.sh" "$node"
expect utf8 "to Continue"
t send-keys -t utf8 Enter
expect_screen utf8 82
expect utf8 "to Continue"
t send-keys -t utf8 Enter
expect utf8 "Enter the Screen Number to View or Q to Quit:"
expect_screen utf8 MENU
t send-keys -t utf8 1 Enter
expect_screen utf8 1
t send-keys -t utf8 Enter
expect utf8 "Enter the Screen Number to View or Q to Quit:"
t send-keys -t utf8 q Enter
expect utf8 "door exit 0"
check_written_back "$node/DOOR.SYS"
[ ! -e "$node/HINGWK.ERR" ] || fail "an error was logged: $(cat "$node/HINGWK.ERR")"
echo "ok: with --charset utf8 the caller's terminal shows the screens as drawn"

# --- the sample configuration ----------------------------------------------
# Read as installed, with its drop-file line pointing at this node: the notes
# below its lines must not change what the door reads.
sample="$root/usr/share/zentharo/door.cfg.example"
mkdir "$work/sample"
cp "$screens"/* "$work/sample/"
# The guide's DOOR.SYS: its block without the line that starts the door.
(cd "$work/sample" && sed '$d' "$work/block2.sh" | bash -e)
sed "1s|.*|$work/sample/DOOR.SYS|" "$sample" >"$work/sample/door.cfg"
cmp -s <(sed 1d "$sample") <(sed 1d "$work/sample/door.cfg") || fail "more than line 1 of the sample changed"
printf '%s\n' "zentharo door.cfg /FD" >"$work/sample.sh"
run_block sample "$work/sample.sh" "$work/sample"
# Its line 2 names the board "My Board", nothing else.
caller_session sample "My Board"
check_written_back "$work/sample/DOOR.SYS"
[ ! -e "$work/sample/HINGWK.ERR" ] || fail "an error was logged: $(cat "$work/sample/HINGWK.ERR")"
echo "ok: the installed sample configuration serves a session"
echo "PASS"
