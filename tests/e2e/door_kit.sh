#!/usr/bin/env bash
# Hingework as a door author gets it: the development component installed
# under a temporary prefix holds libhingework.a, the public headers (each
# compiles on its own against the prefix alone), the CMake package and the
# pkg-config file; the example door copied out of the tree builds against it
# both ways, the guide's PKG_CONFIG_PATH finds the kit, its harness tests
# (Hingework::testing) build and pass against the installed kit, and a
# request for an incompatible version is refused. Then docs/writing-a-door.md
# as a door author follows it: its files, written to an empty directory,
# build against the prefix into a door that greets a caller over a pty,
# gives five minutes and writes them back into DOOR.SYS.
set -euo pipefail
source "$(dirname "$0")/lib/kit_files.sh"

bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}"
src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"
bin="$(cd "$bin" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$bin/CMakeCache.txt"; }
libdir="$(cache HINGEWORK_INSTALL_LIBDIR)"
includedir="$(cache CMAKE_INSTALL_INCLUDEDIR)"
cxx="$(cache CMAKE_CXX_COMPILER)"
# A sanitized library needs its runtime in whatever links it.
flags=""
[ "$(cache HINGEWORK_SANITIZE)" = ON ] && flags="-fsanitize=address,undefined"

prefix="$work/prefix"
cmake --install "$bin" --prefix "$prefix" --component development >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(tail "$work/install.log")"
kit_files "$src" "$bin" >"$work/want"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | grep -v '/HingeworkTargets-[a-z]*\.cmake$' | sort) >"$work/installed"
diff "$work/want" "$work/installed" || fail "the development component is not the kit's files"
for header in "$src"/include/hingework/*.h; do
  cmp -s "$header" "$prefix/$includedir/hingework/$(basename "$header")" || fail "$(basename "$header") changed on install"
done
echo "ok: the development component installs the library, $(ls "$src"/include/hingework | wc -l) headers, the CMake package and hingework.pc"

# Each header on its own, with nothing but the prefix on the include path.
for header in "$prefix/$includedir"/hingework/*.h; do
  echo "#include <hingework/$(basename "$header")>" >"$work/one.cpp"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$prefix/$includedir" "$work/one.cpp" 2>"$work/header.log" ||
    fail "<hingework/$(basename "$header")> alone does not compile: $(head -5 "$work/header.log")"
done
echo "ok: every public header compiles on its own"

# The example door, out of the tree, with CMake.
door="$work/oneliners"
cp -r "$src/examples/oneliners" "$door"
cmake -S "$door" -B "$door/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" 2>&1 ||
  fail "configuring the door: $(tail "$work/configure.log")"
grep -q "$prefix" "$door/build/CMakeCache.txt" || fail "the door did not find the package under the prefix"
ninja -C "$door/build" >"$work/build.log" 2>&1 || fail "building the door: $(tail -20 "$work/build.log")"
echo "ok: the example door builds out of the tree with find_package(Hingework 1.0)"
[ -x "$door/build/oneliners_test" ] || fail "the example door's harness tests were not built (GoogleTest missing?)"
grep -q "$prefix/$libdir/libhingework_testing.a" "$door/build/build.ninja" ||
  fail "the harness tests did not link the installed libhingework_testing.a"
ctest --test-dir "$door/build" --output-on-failure >"$work/ctest.log" 2>&1 ||
  fail "the example door's harness tests: $(tail -30 "$work/ctest.log")"
echo "ok: the example door's harness tests pass against the installed Hingework::testing"

# With pkg-config.
PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --exists hingework || fail "pkg-config does not find hingework"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags -o "$work/oneliners-pc" "$door/oneliners.cpp" "$door/wall.cpp" \
  $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs hingework) 2>"$work/pc.log" ||
  fail "building with pkg-config: $(head -20 "$work/pc.log")"
echo "ok: the example door builds with pkg-config --cflags --libs hingework"
# The guide's PKG_CONFIG_PATH for a kit in a prefix of one's own.
said="$(grep -o 'PKG_CONFIG_PATH=~/.local/[^`]*' "$src/docs/writing-a-door.md" | head -1)"
[ -n "$said" ] || fail "docs/writing-a-door.md no longer gives a PKG_CONFIG_PATH under ~/.local"
said="${said#PKG_CONFIG_PATH=~/.local/}"
said="${said//'$(c++ -dumpmachine)'/$(c++ -dumpmachine)}"
PKG_CONFIG_PATH="$prefix/$said" pkg-config --exists hingework ||
  fail "the guide's PKG_CONFIG_PATH (~/.local/$said) does not find the kit: it is in $libdir"
echo "ok: the guide's PKG_CONFIG_PATH finds the kit"

# A request for the next major version is refused.
mkdir "$work/newer"
cat >"$work/newer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(newer LANGUAGES CXX)
find_package(Hingework 2.0 REQUIRED)
CMAKE
if cmake -S "$work/newer" -B "$work/newer/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/newer.log" 2>&1; then
  fail "find_package(Hingework 2.0) was satisfied"
fi
grep -q "not compatible\|version" "$work/newer.log" || fail "find_package(Hingework 2.0) failed otherwise: $(tail "$work/newer.log")"
echo "ok: find_package(Hingework 2.0) is refused"


# The third example door, out of the tree the same way, and its session.
door3="$work/bulletins"
cp -r "$src/examples/bulletins" "$door3"
cmake -S "$door3" -B "$door3/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/bulletins.log" 2>&1 &&
  ninja -C "$door3/build" >>"$work/bulletins.log" 2>&1 || fail "building BULLETINS: $(tail -20 "$work/bulletins.log")"
BULLETINS_DOOR="$door3/build/bulletins" python3 "$src/tests/e2e/bulletins_door.py" || fail "the out-of-tree BULLETINS' session"

# The guide's door: every file its "file:" marks name, as the guide has it.
hello="$work/hello"
mkdir "$hello"
awk -v dir="$hello" '
  /^<!-- file: .* -->$/ {
    name = $3
    if (name ~ /\//) { sub(/\/[^\/]*$/, "", $3); system("mkdir -p \"" dir "/" $3 "\"") }
    next
  }
  name != "" && /^```/ { if (open) { close(dir "/" name); name = ""; open = 0 } else open = 1; next }
  open { print > (dir "/" name) }
' "$src/docs/writing-a-door.md"
[ -s "$hello/CMakeLists.txt" ] && [ -s "$hello/hello.cpp" ] || fail "the guide's files: $(ls "$hello")"
cmake -S "$hello" -B "$hello/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/hello.log" 2>&1 &&
  ninja -C "$hello/build" >>"$work/hello.log" 2>&1 || fail "the guide's door does not build: $(tail -20 "$work/hello.log")"
HELLO_DOOR="$hello/build/hello" python3 - "$src/tests/e2e/lib" <<'PY' || fail "the guide's door's session"
import os, sys
sys.path.insert(0, sys.argv[1])
import doornode as d
node = d.Node()
door = d.Door(node, "fd-pty", binary=os.environ["HELLO_DOOR"])
try:
    renames = d.Renames(node.dir)
    door.answer_probe()
    door.expect(b"Hello, JOHN DOE!")
    door.expect(b"Five more minutes?")
    door.send(b"y")
    door.expect(b"Now you have 6")
    door.expect(d.PAUSE_PROMPT)
    door.send(b"\r")
    door.expect(b"Thank you for using ")
    door.expect(b"HELLO")
    assert door.wait() == 0, "exit status %r: %r" % (door.exit_code, node.stderr())
    reason = d.written_back_ok(node, renames, minutes=(65, 64))
    assert reason is None, "write-back: %s" % reason
    renames.close()
    print("ok: the guide's door greets the caller and writes the five minutes back")
finally:
    door.close()
    node.remove()
PY
# The guide's last door, the number-guessing game, and its harness test.
guess="$hello/guess"
[ -s "$guess/guess.cpp" ] && [ -s "$guess/guess_test.cpp" ] || fail "the guide's guessing game: $(ls "$guess")"
lines="$(cat "$guess/guess.h" "$guess/main.cpp" "$guess/guess.cpp" | wc -l)"
[ "$lines" -lt 76 ] || fail "the guide's guessing game is $lines lines, no shorter than the newcomer's 76"
cmake -S "$guess" -B "$guess/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/guess.log" 2>&1 &&
  ninja -C "$guess/build" >>"$work/guess.log" 2>&1 || fail "the guide's guessing game does not build: $(tail -20 "$work/guess.log")"
ctest --test-dir "$guess/build" --output-on-failure >"$work/guess-test.log" 2>&1 ||
  fail "the guide's guessing game's test: $(tail -30 "$work/guess-test.log")"
"$guess/build/guess" --help | grep -q -- "--seed N" || fail "the guessing game's --help lists no --seed"
echo "ok: the guide's guessing game ($lines lines) builds and its harness test plays a whole game"

# The sample files: the configuration and DOOR.SYS read as a session would.
sample="$work/sample"
cp -r "$prefix/share/doc/libhingework-dev/examples/sample" "$sample"
(cd "$sample" && "$hello/build/hello" door.cfg /FD --check </dev/null >"$work/check.log" 2>&1) ||
  fail "hello door.cfg /FD --check on the sample files: $(cat "$work/check.log")"
grep -q "caller: JOHN DOE" "$work/check.log" || fail "--check on the sample files: $(cat "$work/check.log")"
echo "ok: the sample configuration and DOOR.SYS read as a session reads them"
echo "PASS"
