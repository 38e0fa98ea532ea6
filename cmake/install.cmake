# What a sysop installs: the door, the example screens, a sample
# configuration, the guides, the man page and the console's run directory
# (a tmpfiles entry), all in the `door` component.
# What a door author installs: libhingework.a, its public headers, the CMake
# package and a pkg-config file, in the `development` component. CPack makes
# a Debian package of each; neither holds a file of the other's. Each has the
# copyright file and changelog Debian looks for in its doc directory.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZENTHARO_DATADIR ${CMAKE_INSTALL_DATADIR}/zentharo)

# Where an installed door finds its example screens without --screens: the
# data directory of the prefix this build installs to, then that of the
# Debian package (CPack's prefix, /usr), which the same binary goes into.
if(CPACK_PACKAGING_INSTALL_PREFIX)
  set(hw_package_prefix ${CPACK_PACKAGING_INSTALL_PREFIX})
else()
  set(hw_package_prefix /usr)
endif()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/framework/input/file_viewer.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "HINGEWORK_DATA_DIRECTORIES=\"${CMAKE_INSTALL_FULL_DATADIR}:${hw_package_prefix}/${CMAKE_INSTALL_DATADIR}\"")
set(ZENTHARO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zentharo)
set(HINGEWORK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libhingework-dev)

# The framework's version, as its banner and the package know it.
file(STRINGS ${PROJECT_SOURCE_DIR}/framework/session/version.h HINGEWORK_FRAMEWORK_VERSION
     REGEX "kFrameworkVersion = ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" HINGEWORK_FRAMEWORK_VERSION "${HINGEWORK_FRAMEWORK_VERSION}")

# Debian's tools take the packager from DEBFULLNAME and DEBEMAIL.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(contact "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(contact "ZENTHARO developers <zentharo@example.org>")
endif()
set(CPACK_PACKAGE_CONTACT "${contact}" CACHE STRING "Maintainer of the Debian packages: a name and <an e-mail address>")
if(CPACK_PACKAGE_CONTACT STREQUAL "ZENTHARO developers")  # an earlier build's default, with no address
  set(CPACK_PACKAGE_CONTACT "${contact}" CACHE STRING "Maintainer of the Debian packages: a name and <an e-mail address>"
      FORCE)
endif()
if(NOT CPACK_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "CPACK_PACKAGE_CONTACT is \"${CPACK_PACKAGE_CONTACT}\": the packages need a name and an "
                      "e-mail address, as in \"A. Sysop <sysop@example.net>\"")
endif()

# Compressed as Debian's tools do it: the same bytes on every build.
function(hw_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
hw_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
hw_gzip(${PROJECT_SOURCE_DIR}/man/zentharo.1 ${PROJECT_BINARY_DIR}/man/zentharo.1.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
add_custom_target(compressed_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz
                                              ${PROJECT_BINARY_DIR}/man/zentharo.1.gz)

# A static door holds the build machine's ncurses, C library and C++
# runtime: its copyright file names them, with the versions they came in.
function(hw_linked_from archive out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${path}" path)
  execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX REPLACE "[:,].*" "" owner "${owner}")
  if(NOT failed)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${owner}
                    OUTPUT_VARIABLE version RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(failed OR version STREQUAL "")
    set(version "as built on this machine")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
foreach(package zentharo libhingework-dev)
  set(HW_PACKAGE ${package})
  set(HW_LINKED_NOTE "")
  set(HW_LINKED_LICENCE "")
  if(package STREQUAL zentharo AND ZENTHARO_STATIC)
    hw_linked_from(libncursesw.a ncurses)
    hw_linked_from(libc.a libc)
    hw_linked_from(libstdc++.a gcc)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/ncurses-licence HW_LINKED_LICENCE)
    set(HW_LINKED_NOTE "
 .
 usr/bin/zentharo is linked statically. It also holds, as Debian built them:
  ncurses (${ncurses}): Copyright 1998-2018 Free Software Foundation,
  Inc., 1996-2021 Thomas E. Dickey, 2001 Pradeep Padala; MIT/X11, below;
  the GNU C Library (${libc}): LGPL-2.1+, see
  /usr/share/common-licenses/LGPL-2.1;
  GCC's libstdc++ and libgcc (${gcc}): GPL-3+ with the GCC Runtime
  Library Exception 3.1, see /usr/share/common-licenses/GPL-3.")
    string(PREPEND HW_LINKED_LICENCE "\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/${package}/copyright
                 @ONLY)
endforeach()

# A stripping install (cpack, cmake --install --strip) strips a program of
# its symbols but leaves an archive its debug information, and both keep the
# compilers' notes: take what Debian's tools take.
function(hw_strip_more path component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" ${ARGN} --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"strip ${path} failed\")
      endif()
    endif()" COMPONENT ${component})
endfunction()

install(TARGETS zentharo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT door)
hw_strip_more(${CMAKE_INSTALL_BINDIR}/zentharo door)
# Only the names the door looks for: anything else kept beside the screens
# stays in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/screens/ DESTINATION ${ZENTHARO_DATADIR}/screens COMPONENT door
        FILES_MATCHING REGEX "/(MENU|82|[1-9]|[1-7][0-9]|80)$")
install(FILES ${PROJECT_SOURCE_DIR}/examples/door.cfg.example DESTINATION ${ZENTHARO_DATADIR} COMPONENT door)
file(GLOB ZENTHARO_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(FILTER ZENTHARO_GUIDES EXCLUDE REGEX "/(writing-a-door|api)\\.md$")  # the kit's
install(FILES ${ZENTHARO_GUIDES} DESTINATION ${ZENTHARO_DOCDIR} COMPONENT door)
install(FILES ${PROJECT_BINARY_DIR}/man/zentharo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT door)
install(FILES ${PROJECT_BINARY_DIR}/debian/zentharo/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${ZENTHARO_DOCDIR} COMPONENT door)
if(ZENTHARO_STATIC)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/zentharo.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zentharo COMPONENT door)
endif()

# A door without $XDG_RUNTIME_DIR (a BBS's service user) offers its console
# in a directory of its user's in here, which the sysop's login shell reaches
# whatever the service's private /tmp. The tmpfiles entry makes it at boot
# (systemd reads <prefix>/lib/tmpfiles.d for /usr and /usr/local), the
# package's postinst and an install straight onto this machine at once.
set(HINGEWORK_RUN_DIR /run/hingework CACHE PATH "Where doors without XDG_RUNTIME_DIR offer their consoles")
target_compile_definitions(platform PRIVATE HINGEWORK_RUN_DIR="${HINGEWORK_RUN_DIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentharo-tmpfiles.conf.in ${PROJECT_BINARY_DIR}/zentharo-tmpfiles.conf
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zentharo-tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME zentharo.conf
        COMPONENT door)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT EXISTS \"${HINGEWORK_RUN_DIR}\")
    execute_process(COMMAND mkdir -m 1777 \"${HINGEWORK_RUN_DIR}\" RESULT_VARIABLE made ERROR_QUIET)
    if(NOT made EQUAL 0)
      message(WARNING \"${HINGEWORK_RUN_DIR} could not be made: doors without XDG_RUNTIME_DIR offer no console \"
                      \"until it exists (mkdir -m 1777 ${HINGEWORK_RUN_DIR} as root)\")
    endif()
  endif()" COMPONENT door)
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in ${PROJECT_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endforeach()

# The kit goes in the multiarch directory where the system has one (Debian's
# lib/x86_64-linux-gnu), where a cross-compiling door author's pkg-config
# and CMake look too.
set(libdir ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND libdir STREQUAL "lib")
  set(libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(HINGEWORK_INSTALL_LIBDIR ${libdir} CACHE PATH "Where the kit's library, CMake package and pkg-config file go")
set(HINGEWORK_CMAKEDIR ${HINGEWORK_INSTALL_LIBDIR}/cmake/Hingework)
install(TARGETS hingework hingework_testing EXPORT HingeworkTargets ARCHIVE DESTINATION ${HINGEWORK_INSTALL_LIBDIR}
        COMPONENT development)
hw_strip_more(${HINGEWORK_INSTALL_LIBDIR}/libhingework.a development --strip-debug --enable-deterministic-archives)
hw_strip_more(${HINGEWORK_INSTALL_LIBDIR}/libhingework_testing.a development --strip-debug
              --enable-deterministic-archives)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/hingework DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h")
install(EXPORT HingeworkTargets NAMESPACE Hingework:: DESTINATION ${HINGEWORK_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/HingeworkConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/HingeworkConfig.cmake INSTALL_DESTINATION ${HINGEWORK_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HingeworkConfigVersion.cmake
                                 VERSION ${HINGEWORK_FRAMEWORK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/HingeworkConfig.cmake ${PROJECT_BINARY_DIR}/HingeworkConfigVersion.cmake
        DESTINATION ${HINGEWORK_CMAKEDIR} COMPONENT development)
# Relative to where it lies, so the file holds under any install prefix.
file(RELATIVE_PATH HINGEWORK_PC_TO_PREFIX /prefix/${HINGEWORK_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" HINGEWORK_PC_TO_PREFIX "${HINGEWORK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/hingework.pc.in ${PROJECT_BINARY_DIR}/hingework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/hingework.pc DESTINATION ${HINGEWORK_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/docs/writing-a-door.md ${PROJECT_SOURCE_DIR}/docs/api.md
              ${PROJECT_BINARY_DIR}/debian/libhingework-dev/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${HINGEWORK_DOCDIR} COMPONENT development)
# A configuration file and the two drop files most BBSes write, for a door
# author's first runs.
install(FILES ${PROJECT_SOURCE_DIR}/examples/kit/door.cfg ${PROJECT_SOURCE_DIR}/examples/kit/DOOR.SYS
              ${PROJECT_SOURCE_DIR}/examples/kit/DOOR32.SYS DESTINATION ${HINGEWORK_DOCDIR}/examples/sample
        COMPONENT development)
set(ONELINERS_FILES CMakeLists.txt oneliners.cpp wall.h wall.cpp oneliners_test.cpp)
list(TRANSFORM ONELINERS_FILES PREPEND ${PROJECT_SOURCE_DIR}/examples/oneliners/)
install(FILES ${ONELINERS_FILES} DESTINATION ${HINGEWORK_DOCDIR}/examples/oneliners COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/bulletins/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/bulletins/bulletins.cpp
        DESTINATION ${HINGEWORK_DOCDIR}/examples/bulletins COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentharo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's first line is its own synopsis (no common summary).
set(CPACK_DEBIAN_DOOR_DESCRIPTION
    "BBS door that shows the sysop's ANSI screen files to callers
ZENTHARO is a door for a bulletin-board system: the BBS starts it for one
caller on one node, it shows a menu of the sysop's ANSI screen files, mirrors
the session on the sysop's console and hands the caller back with the drop
file written back. It reads PCBOARD.SYS, USERS.SYS, DOOR.SYS, DOOR32.SYS,
CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS and
TRIBBS.SYS.

This is ZENTHARO ${PROJECT_VERSION}, the package's version, on the door framework
Hingework ${HINGEWORK_FRAMEWORK_VERSION}, which it holds linked in.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door development)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME zentharo)
set(CPACK_DEBIAN_DOOR_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION misc)
# The terminfo database the sysop's console reads, tmux's entries with it
# (in the base set since that version); the rest of the terminals a sysop may
# attach from are in ncurses-term.
set(CPACK_DEBIAN_DOOR_PACKAGE_DEPENDS "ncurses-base (>= 6.1+20190713)")
set(CPACK_DEBIAN_DOOR_PACKAGE_RECOMMENDS "ncurses-term")
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/postinst;${PROJECT_BINARY_DIR}/debian/postrm")
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "framework for writing BBS doors (static library and headers)
Hingework is the framework ZENTHARO is built on, for writing doors of
your own: it reads and writes back the drop files, drives the caller's line
(inherited, a socket, telnet or a serial port), mirrors the session on the
sysop's console with status lines, sysop keys, chat and shell, and watches
the caller's time. This package holds libhingework.a, its headers, a CMake
package (find_package(Hingework)) and a pkg-config file.

The framework here is Hingework ${HINGEWORK_FRAMEWORK_VERSION}, the version find_package and
pkg-config compare; the package's version is that of the release it comes
with, ZENTHARO ${PROJECT_VERSION}.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhingework-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libncurses-dev")
# One source for both, as the changelog they share says.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SOURCE zentharo)
# A door linked dynamically (HINGEWORK_STATIC=OFF, the sanitizer build)
# depends on the libraries it links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
