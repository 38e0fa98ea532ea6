#!/usr/bin/env bash
# The door as a sysop installs it, checked without installing anything on
# this machine: `ninja install` into a staging root and `cmake --install`
# under another prefix lay out the door, the example screens, the sample
# configuration, the guides, the man page (compressed), the copyright file,
# the changelog and the console's tmpfiles entry, and for a static door the
# lintian overrides that say why; the man page renders without a warning; the
# Debian package holds exactly those files, owned by root, with a maintainer
# to write to, its own description and what it needs to run; the door
# unpacked from it runs, and dpkg installs and removes it whole in a root of
# its own, the console's run directory with it.
set -euo pipefail
source "$(dirname "$0")/lib/kit_files.sh"

bin="${HINGEWORK_BIN:?HINGEWORK_BIN names the build directory}"
src="${HINGEWORK_SRC:?HINGEWORK_SRC names the source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# What the door's install holds below its prefix, and the source of each.
door_files() {
  echo "bin/zentharo $bin/zentharo"
  echo "share/zentharo/door.cfg.example $src/examples/door.cfg.example"
  echo "share/man/man1/zentharo.1.gz $bin/man/zentharo.1.gz"
  echo "share/doc/zentharo/copyright $bin/debian/zentharo/copyright"
  echo "share/doc/zentharo/changelog.gz $bin/debian/changelog.gz"
  [ "$static" = no ] || echo "share/lintian/overrides/zentharo $src/cmake/debian/zentharo.lintian-overrides"
  echo "lib/tmpfiles.d/zentharo.conf $bin/zentharo-tmpfiles.conf"
  local path name
  for path in "$src"/docs/*.md; do
    case "$(basename "$path")" in writing-a-door.md | api.md) continue ;; esac # the kit's
    echo "share/doc/zentharo/$(basename "$path") $path"
  done
  # The screens are the files the door looks for; nothing else beside them.
  for path in "$src"/screens/*; do
    name="$(basename "$path")"
    case "$name" in
      82 | MENU | [1-9] | [1-7][0-9] | 80) echo "share/zentharo/screens/$name $path" ;;
    esac
  done
}
# A static door has no program interpreter.
static=yes
readelf -l "$bin/zentharo" | grep -q "Requesting program interpreter" && static=no
door_files | sort >"$work/door_files"
for must in bin/zentharo share/zentharo/screens/82 share/zentharo/screens/MENU share/zentharo/screens/1 \
  share/doc/zentharo/local-test.md share/doc/zentharo/copyright; do
  grep -q "^$must " "$work/door_files" || fail "the source tree has nothing to install as $must"
done
cut -d' ' -f1 "$work/door_files" >"$work/want"

# Files under a root, relative to it.
listing() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

# Each installed file is its source (the door itself unless the install
# strips it), data files are 644 and the door is executable.
check_tree() {
  local top="$1" compare_door="$2" rel from mode
  while read -r rel from; do
    mode="$(stat -c %a "$top/$rel")"
    if [ "$rel" = bin/zentharo ]; then
      [ -x "$top/$rel" ] || fail "$top/$rel is not executable"
      [ "$compare_door" = yes ] || continue
    else
      [ "$mode" = 644 ] || fail "$top/$rel has mode $mode"
    fi
    cmp -s "$from" "$top/$rel" || fail "$top/$rel is not $from"
  done <"$work/door_files"
}

# --- the staged install ----------------------------------------------------
prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$bin/CMakeCache.txt")"
[ -n "$prefix" ] || fail "no install prefix in $bin/CMakeCache.txt"
DESTDIR="$work/stage" ninja -C "$bin" install >"$work/install.log" 2>&1 || fail "ninja install: $(tail "$work/install.log")"
[ -d "$work/stage$prefix" ] || fail "nothing installed under DESTDIR$prefix"
listing "$work/stage$prefix" >"$work/staged"
# Other components may install more; the door's files must all be there.
missing="$(comm -23 "$work/want" "$work/staged")"
[ -z "$missing" ] || fail "DESTDIR=... ninja install left out: $missing"
[ "$(listing "$work/stage" | grep -cv "^${prefix#/}/")" = 0 ] || fail "files installed outside $prefix"
check_tree "$work/stage$prefix" yes
echo "ok: DESTDIR=... ninja install lays out the door's files under $prefix"

DESTDIR="$work/other" cmake --install "$bin" --prefix /opt/zentharo --component door >/dev/null
listing "$work/other" | sed 's|^opt/zentharo/||' >"$work/other_list"
diff "$work/want" "$work/other_list" || fail "the door component under /opt/zentharo is not the door's files alone"
check_tree "$work/other/opt/zentharo" yes
echo "ok: the door component installs the same files under any prefix"

# --- the man page ----------------------------------------------------------
# Compressed as Debian's tools compress it: no name, no time in it.
page="$work/zentharo.1"
zcat "$work/stage$prefix/share/man/man1/zentharo.1.gz" >"$page"
cmp -s "$page" "$src/man/zentharo.1" || fail "zentharo.1.gz is not man/zentharo.1"
[ "$(od -An -tx1 -j3 -N5 "$work/stage$prefix/share/man/man1/zentharo.1.gz" | tr -d ' ')" = 0000000000 ] ||
  fail "zentharo.1.gz keeps a file name or a time stamp"
if command -v mandoc >/dev/null 2>&1; then
  lint="$(mandoc -Tlint -W style "$page" 2>&1)" || fail "mandoc -Tlint: $lint"
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
  echo "ok: mandoc -Tlint finds nothing"
else
  echo "SKIP: mandoc is not installed: the man page is not linted"
fi
if command -v groff >/dev/null 2>&1; then
  warnings="$(groff -ww -mandoc -z -t "$page" 2>&1)"
  [ -z "$warnings" ] || fail "groff -ww: $warnings"
  groff -mandoc -Tutf8 -t -P-cbou "$page" 2>/dev/null >"$work/page.txt"
  # Every section a sysop looks for, every switch and option, every status.
  for word in NAME SYNOPSIS DESCRIPTION "CONFIGURATION FILE" "DROP FILES" "SYSOP KEYS" SIGNALS ENVIRONMENT \
    FILES "EXIT STATUS" EXAMPLES /FD LOCAL %IRQ% --drop-file --node --telnet --charset --screens --log \
    --check --nodes --attach --pid --help --version HINGEWORK_COM HINGEWORK_DRIVE_ HINGEWORK_CONSOLE_DUMP \
    PCBDRIVE PCBDIR PCBNODE WCNODEID PCBDAT IRQ SIGHUP SIGTERM SIGINT SIGQUIT HINGWK.ERR PCBOARD.SYS \
    USERS.SYS DOOR.SYS DOOR32.SYS CALLINFO.BBS DORINFOx.DEF SFDOORS.DAT USERINFO.DAT GTUSER.BBS TRIBBS.SYS \
    Synchronet Mystic ENiGMA HINGEWORK_COM1=; do
    grep -qF -- "$word" "$work/page.txt" || fail "the rendered man page never says $word"
  done
  for status in 0 2 3 4 5 6; do
    sed -n '/^EXIT STATUS/,/^EXAMPLES/p' "$work/page.txt" | grep -qE "^ +$status +[A-Z]" ||
      fail "the man page lists no exit status $status"
  done
  echo "ok: groff -ww renders the man page without a warning, every option and status in it"
else
  echo "SKIP: groff is not installed: the man page is not rendered"
fi

# --- the Debian package ----------------------------------------------------
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIP: dpkg-deb is not installed: the Debian package is not built or checked"
  echo "PASS"
  exit 0
fi
cpack -G DEB -B "$work/pkg" --config "$bin/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail "$work/cpack.log")"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$bin/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
deb="$work/pkg/zentharo_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack made $(ls "$work/pkg"/*.deb 2>/dev/null), not $(basename "$deb")"
kit="$work/pkg/libhingework-dev_${version}_${arch}.deb"
[ -f "$kit" ] || fail "cpack made no development package $(basename "$kit")"
[ "$(ls "$work/pkg"/*.deb | wc -l)" = 2 ] || fail "cpack made more than the door's and the kit's: $(ls "$work/pkg"/*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = zentharo ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "package architecture $(dpkg-deb -f "$deb" Architecture)"

# Who to write to, what each package is, and which version is which.
framework="$(sed -n 's/.*kFrameworkVersion = "\(.*\)".*/\1/p' "$src/framework/session/version.h")"
for package in "$deb" "$kit"; do
  name="$(dpkg-deb -f "$package" Package)"
  dpkg-deb -f "$package" Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
    fail "$name's maintainer has no name and address: $(dpkg-deb -f "$package" Maintainer)"
  dpkg-deb -f "$package" Description | tr '\n' ' ' | tr -s ' ' >"$work/$name.description"
  for said in "ZENTHARO $version" "Hingework $framework"; do
    grep -qF "$said" "$work/$name.description" || fail "$name's description does not say $said"
  done
done
[ "$(dpkg-deb -f "$deb" Description | head -1)" != "$(dpkg-deb -f "$kit" Description | head -1)" ] ||
  fail "the door and the kit share the synopsis $(dpkg-deb -f "$deb" Description | head -1)"
for format in PCBOARD.SYS USERS.SYS DOOR.SYS DOOR32.SYS CALLINFO.BBS DORINFOx.DEF SFDOORS.DAT USERINFO.DAT \
  GTUSER.BBS TRIBBS.SYS; do
  grep -qF "$format" "$work/zentharo.description" || fail "the door's description does not list $format"
done
grep -q "ANSI screen" "$work/libhingework-dev.description" &&
  fail "the kit's description is the door's: $(cat "$work/libhingework-dev.description")"
# The terminfo database the console reads; a dynamic door's libraries.
dpkg-deb -f "$deb" Depends | grep -qE '(^|, )ncurses-base \(>= [0-9]' ||
  fail "the door does not depend on ncurses-base: $(dpkg-deb -f "$deb" Depends)"
if [ "$static" = no ]; then
  dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
  for lib in libc6 libncursesw6 libtinfo6 libstdc++6; do
    grep -qxF "$lib" "$work/depends" || fail "the dynamic door does not depend on $lib: $(dpkg-deb -f "$deb" Depends)"
  done
fi
# One changelog, topped by this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zentharo/changelog.gz | zcat | head -1 >"$work/top"
grep -q "^zentharo ($version) " "$work/top" || fail "the changelog's top entry is $(cat "$work/top"), not $version"
echo "ok: both packages have a maintainer to write to, their own descriptions and versions said, the door its needs"

dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $NF); print $NF }' "$work/contents" | sort >"$work/packaged"
diff "$work/want" "$work/packaged" || fail "the package's files (dpkg-deb -c) are not the door's"
awk '$2 != "root/root" { print }' "$work/contents" >"$work/not_root"
[ ! -s "$work/not_root" ] || fail "not owned by root: $(cat "$work/not_root")"
# No directory of its own that holds none of its files (dpkg -r would keep it).
awk '$1 ~ /^d/ { print $NF }' "$work/contents" | while read -r dir; do
  dir="${dir#./}"
  [ "$dir" = usr/ ] || grep -q "^${dir#usr/}" "$work/want" || fail "the package has the empty directory $dir"
done
echo "ok: $(basename "$deb") holds exactly the door's files, owned by root"

# The kit's package: the library, its headers and how to find them, nothing
# of the door's; the door's package holds nothing of the kit's.
libdir="$(sed -n 's/^HINGEWORK_INSTALL_LIBDIR:[A-Z]*=//p' "$bin/CMakeCache.txt")"
kit_files "$src" "$bin" >"$work/kit_want"
dpkg-deb -c "$kit" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $NF); print $NF }' |
  grep -v '/HingeworkTargets-[a-z]*\.cmake$' | sort >"$work/kit_packaged"
diff "$work/kit_want" "$work/kit_packaged" || fail "the kit's package (dpkg-deb -c) is not the kit's files"
[ "$(dpkg-deb -f "$kit" Section)" = libdevel ] || fail "the kit's section is $(dpkg-deb -f "$kit" Section)"
dpkg-deb -f "$kit" Depends | grep -q libncurses-dev || fail "the kit does not depend on libncurses-dev"
# Stripping must leave the archive a library a door links.
dpkg-deb -x "$kit" "$work/kit_root"
nm "$work/kit_root/usr/$libdir/libhingework.a" >"$work/kit_symbols" 2>/dev/null || true
grep -q ' T .*RunDoor' "$work/kit_symbols" ||
  fail "the packaged libhingework.a has no RunDoor"
objdump -h "$work/kit_root/usr/$libdir/libhingework.a" >"$work/kit_sections"
! grep -qE ' \.(z?debug_info|comment) ' "$work/kit_sections" || fail "the packaged libhingework.a keeps debug information"
echo "ok: $(basename "$kit") holds exactly the kit's files"

dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" no
door="$work/root/usr/bin/zentharo"

# The unpacked door runs: with an empty command line on a terminal it says
# that no configuration file was named, and ends by itself. Its exit status
# belongs to the failure tests.
mkdir "$work/run"
set +e
(cd "$work/run" && TERM=xterm HINGEWORK_CONSOLE_DUMP="$work/run/dump" timeout 30 script -qec "$door" /dev/null \
  </dev/null >"$work/run/typescript" 2>&1)
status=$?
set -e
[ "$status" -ne 124 ] || fail "the unpacked door did not end with an empty command line"
[ "$status" -lt 128 ] || fail "the unpacked door died of signal $((status - 128))"
grep -qF "No Configuration file has been specified!" "$work/run/dump" ||
  fail "the unpacked door did not say that no configuration was named: $(cat "$work/run/dump" 2>/dev/null)"
echo "ok: the unpacked door runs and ends on an empty command line"

# dpkg -i, man and dpkg -r into a root of its own: the package installs,
# its man page is found, and removing it leaves nothing behind.
if [ "$(id -u)" -eq 0 ]; then
  dpkg_root="$work/dpkg-root"
  mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/triggers"
  touch "$dpkg_root/var/lib/dpkg/status"
  # The root's /run, where the package makes the console run directory.
  mkdir "$dpkg_root/run"
  rundir="$(sed -n 's/^HINGEWORK_RUN_DIR:[A-Z]*=//p' "$bin/CMakeCache.txt")"
  # The root's package database is empty: what the door depends on (the
  # terminfo database, a dynamic build's libraries) is the machine's, not
  # this root's to have.
  in_root() { dpkg --root="$dpkg_root" --log=/dev/null --force-script-chrootless --force-depends "$@" >>"$work/dpkg.log" 2>&1; }
  in_root -i "$deb" || fail "dpkg -i: $(tail "$work/dpkg.log")"
  [ "$(dpkg-query --admindir="$dpkg_root/var/lib/dpkg" -W -f='${Status}' zentharo)" = "install ok installed" ] ||
    fail "dpkg -i did not install zentharo"
  listing "$dpkg_root/usr" >"$work/dpkg_installed"
  diff "$work/want" "$work/dpkg_installed" || fail "dpkg -i did not put the door's files in place"
  [ "$(stat -c '%a %U' "$dpkg_root$rundir" 2>/dev/null)" = "1777 root" ] ||
    fail "dpkg -i did not make $rundir for the consoles (1777, root's)"
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -M "$dpkg_root/usr/share/man" zentharo 2>&1 | grep -q "BBS door that shows" ||
      fail "man zentharo does not show the installed page"
  fi
  in_root -r zentharo || fail "dpkg -r: $(tail "$work/dpkg.log")"
  rmdir "$dpkg_root/run" || fail "dpkg -r left $rundir behind"
  left="$(cd "$dpkg_root" && find . -path ./var -prune -o ! -name . -print)"
  [ -z "$left" ] || fail "dpkg -r left behind: $left"
  echo "ok: dpkg -i into a root of its own installs it and the console run directory, man finds the page, dpkg -r removes every file"
  in_root -i "$kit" || fail "dpkg -i of the kit: $(tail "$work/dpkg.log")"
  listing "$dpkg_root/usr" >"$work/kit_installed"
  grep -v '/HingeworkTargets-[a-z]*\.cmake$' "$work/kit_installed" | diff "$work/kit_want" - ||
    fail "dpkg -i did not put the kit's files in place"
  in_root -r libhingework-dev || fail "dpkg -r of the kit: $(tail "$work/dpkg.log")"
  left="$(cd "$dpkg_root" && find . -path ./var -prune -o ! -name . -print)"
  [ -z "$left" ] || fail "dpkg -r of the kit left behind: $left"
  echo "ok: the kit's package installs and removes whole in the same root"
else
  echo "SKIP: not root: dpkg -i and -r into a root of its own are not tried"
fi

# --- zentharo --version ------------------------------------------------------
answer="$("$door" --version)" || fail "the unpacked door's --version failed"
echo "$answer" | grep -q "^Hingework $framework (the door framework" ||
  fail "the unpacked door's --version does not say which version is the framework's: $answer"
case "$answer" in
  "ZENTHARO $version (the door and its package)"*) echo "ok: the unpacked door answers --version: $(echo "$answer" | tr '\n' ' ')" ;;
  *) fail "the unpacked door's --version says: $answer" ;;
esac

echo "PASS"
