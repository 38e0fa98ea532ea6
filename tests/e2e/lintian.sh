#!/usr/bin/env bash
# Debian's own check of both packages as CPack makes them: lintian finds no
# error and no warning in the door's package or the kit's, and every
# override the door ships (the static link, with its reason) still applies.
# Skipped, saying so, where lintian is not installed (./test.sh installs it).
set -euo pipefail

bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian is not installed: the packages are not checked (./test.sh installs it)"
  exit 0
fi
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIP: dpkg-deb is not installed: no Debian package is built"
  exit 0
fi
cpack -G DEB -B "$work/pkg" --config "$bin/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail "$work/cpack.log")"
debs=("$work"/pkg/*.deb)
[ "${#debs[@]}" = 2 ] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"

# Every level, overrides shown, so that the log is the whole verdict.
TMPDIR="$work" lintian --display-level '>=pedantic' --show-overrides "${debs[@]}" >"$work/lintian.out" \
  2>"$work/lintian.err" || true
grep -v "running with root privileges" "$work/lintian.err" >"$work/lintian.problems" || true
[ ! -s "$work/lintian.problems" ] || fail "lintian did not run: $(cat "$work/lintian.problems")"
sed 's/^/  /' "$work/lintian.out"
if grep -E '^[EW]: ' "$work/lintian.out" >"$work/faults"; then
  fail "lintian: $(cat "$work/faults")"
fi
if grep -E 'unused-override|mismatched-override' "$work/lintian.out" >"$work/stale"; then
  fail "an override no longer applies: $(cat "$work/stale")"
fi
echo "ok: lintian $(lintian --version | sed 's/^Lintian v//') finds no error or warning in $(for d in "${debs[@]}"; do basename "$d"; done | tr '\n' ' ')"
echo "PASS"
