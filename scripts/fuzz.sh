#!/usr/bin/env bash
# Runs every fuzz target in a build for the given seconds each, seeded from
# fuzz/seeds/<target> when there is one. Longer by hand:
#   scripts/fuzz.sh build-fuzz 600
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-10}
src=$(cd "$(dirname "$0")/.." && pwd)
# UndefinedBehaviorSanitizer only reports unless told to stop: undefined
# behaviour is a finding like any crash.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=()
  [ -d "$src/fuzz/seeds/$name" ] && seeds=("$src/fuzz/seeds/$name")
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>"$corpus.log"; then
    tail -n 40 "$corpus.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$corpus.log" | tail -n 2
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
