#!/usr/bin/env bash
# Checks the tree against .clang-format and .clang-tidy without changing a
# file: clang-format on the files given (or every C++ file git knows), then
# clang-tidy on every source of the door's own code (app, examples,
# framework, platform) in the build's compile_commands.json. Prints what each finds, counted per file and per check; exits 1 when
# either finds anything. Both tools at version 14, the one the settings were
# chosen with: another version formats and warns differently.
#
#   scripts/style.sh [FILE...]     STYLE_BUILD=build STYLE_JOBS=n
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/ensure-deps.sh
hw_ensure_deps $hw_test_packages clang-format-14 clang-tidy-14
build="${STYLE_BUILD:-build}"
jobs="${STYLE_JOBS:-$(hw_jobs)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

echo "== clang-format"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
for file in "${files[@]}"; do
  if ! clang-format-14 --dry-run --Werror "$file" 2>>"$work/format"; then
    echo "$file"
  fi
done >"$work/unformatted"
if [ -s "$work/unformatted" ]; then
  status=1
  cat "$work/format"
  echo "-- not as .clang-format lays them out, lines differing per file:"
  while read -r file; do
    printf '%6d  %s\n' "$(clang-format-14 "$file" | diff "$file" - | grep -c '^>')" "$file"
  done <"$work/unformatted"
  echo "$(wc -l <"$work/unformatted") of ${#files[@]} files"
else
  echo "${#files[@]} files as .clang-format lays them out"
fi

echo "== clang-tidy"
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -G Ninja >/dev/null
# The compile commands are g++'s; clang does not know all its warning flags,
# and its -Wconversion takes in sign changes (the build turns those off for
# clang too). The checks are the door's own code's: the tests, benchmarks
# and fuzz targets are held to the compiler's warnings alone.
run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  -extra-arg=-Wno-sign-conversion "^$root/(app|examples|framework|platform)/" 2>"$work/tidy-errors" |
  sed 's/\x1b\[[0-9;]*m//g' >"$work/tidy" || true
# Each finding once, though every source that includes its header reports it;
# one the library's code causes comes without a place.
grep -E '^(/.+:[0-9]+:[0-9]+: )?(warning|error): ' "$work/tidy" | sed "s|^$root/||" | sort -u >"$work/findings" || true
if grep -q 'Error while processing\|error: ' "$work/tidy-errors" && [ ! -s "$work/findings" ]; then
  status=1
  echo "-- clang-tidy could not check the tree:"
  cat "$work/tidy-errors"
fi
if [ -s "$work/findings" ]; then
  status=1
  cat "$work/findings"
  echo "-- findings per check:"
  sed -E 's/.*\[([^]]+)\]$/\1/; s/,-warnings-as-errors//' "$work/findings" | sort | uniq -c | sort -rn
  echo "$(wc -l <"$work/findings") findings"
else
  echo "no finding"
fi
exit "$status"
