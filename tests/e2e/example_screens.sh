#!/usr/bin/env bash
# The example screens as they ship: every file keeps the screen rules, the
# menu lists what is there, no screen offers a number that does not ship,
# and the files are what scripts/make-screens.py makes now, byte for byte.
# A screen file that offers a number beyond them is caught.
set -euo pipefail

src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

python3 "$src/scripts/make-screens.py" --check --dir "$src/screens" >"$work/check.log" ||
  fail "make-screens.py --check on screens/: $(grep FAIL "$work/check.log")"
echo "ok: the shipped screens keep the rules and offer only what ships"

python3 "$src/scripts/make-screens.py" --dir "$work/made" >"$work/make.log" ||
  fail "make-screens.py: $(grep FAIL "$work/make.log")"
diff -r "$work/made" "$src/screens" >/dev/null ||
  fail "screens/ is not what make-screens.py makes: $(diff -rq "$work/made" "$src/screens")"
echo "ok: screens/ is what make-screens.py makes"

# The opening screen offering 1 to 80, as the example set did over its eight.
sed 's/screens 1 to [0-9] /screens 1 to 80/' "$work/made/82" >"$work/82"
! cmp -s "$work/82" "$work/made/82" || fail "the opening screen no longer says screens 1 to N"
mv "$work/82" "$work/made/82"
if python3 "$src/scripts/make-screens.py" --check --dir "$work/made" >"$work/stale.log"; then
  fail "--check passed an opening screen that offers screens 1 to 80"
fi
grep -q "^FAIL  82 offers screens 1 to 80, but the numbered screens are 1, 2, " "$work/stale.log" ||
  fail "--check did not name what the opening screen offers: $(grep FAIL "$work/stale.log")"
echo "ok: a screen that offers numbers that do not ship fails the check"
echo "PASS"
