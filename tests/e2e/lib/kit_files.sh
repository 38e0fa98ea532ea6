# kit_files SOURCE BUILD: what the development component installs below its
# prefix, a path a line, sorted (the build-type file of HingeworkTargets,
# whose name follows the build, left out).
kit_files() {
  local src="$1" bin="$2" libdir includedir header file
  libdir="$(sed -n 's/^HINGEWORK_INSTALL_LIBDIR:[A-Z]*=//p' "$bin/CMakeCache.txt")"
  includedir="$(sed -n 's/^CMAKE_INSTALL_INCLUDEDIR:[A-Z]*=//p' "$bin/CMakeCache.txt")"
  {
    echo "$libdir/libhingework.a"
    echo "$libdir/libhingework_testing.a"
    for header in "$src"/include/hingework/*.h; do echo "$includedir/hingework/$(basename "$header")"; done
    for file in HingeworkConfig.cmake HingeworkConfigVersion.cmake HingeworkTargets.cmake; do
      echo "$libdir/cmake/Hingework/$file"
    done
    echo "$libdir/pkgconfig/hingework.pc"
    echo "share/doc/libhingework-dev/writing-a-door.md"
    echo "share/doc/libhingework-dev/api.md"
    for file in door.cfg DOOR.SYS DOOR32.SYS; do echo "share/doc/libhingework-dev/examples/sample/$file"; done
    echo "share/doc/libhingework-dev/copyright"
    echo "share/doc/libhingework-dev/changelog.gz"
    for file in CMakeLists.txt oneliners.cpp wall.h wall.cpp oneliners_test.cpp; do
      echo "share/doc/libhingework-dev/examples/oneliners/$file"
    done
    echo "share/doc/libhingework-dev/examples/bulletins/CMakeLists.txt"
    echo "share/doc/libhingework-dev/examples/bulletins/bulletins.cpp"
  } | sort
}
