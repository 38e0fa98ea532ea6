# The tmux rig of the shell end-to-end tests, sourced right after
# `set -euo pipefail` as `source .../lib/tmux.sh NAME`. Without tmux the test
# is skipped. It gives $work (a scratch directory, removed at exit with the
# tmux server; the test's console directory is in it), t (tmux on a server
# of this test's own, no status line) and fail (says why, shows the last
# captured pane $work/pane if there is one, and exits 1).
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 0
fi

work="$(mktemp -d)"
socket="$work/tmux.sock"  # the test's own, never a name another run shares
# The test's consoles are its own: doors and attach commands started here
# listen and look in $work, never where other doors on the machine do.
mkdir -m 700 "$work/consoles"
export XDG_RUNTIME_DIR="$work/consoles" HINGEWORK_RUN_DIR="$work/consoles/run"

cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/pane" ] && cat "$work/pane"
  exit 1
}

# The server outlives its sessions: a test that kills one and starts the next
# must not meet the server while it exits ("server exited unexpectedly").
printf 'set -g status off\nset -s exit-empty off\n' >"$work/tmux.conf"
t() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }
