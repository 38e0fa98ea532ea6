# What a sysop installs: the door, the example screens, a sample
# configuration, the guides, the man page and the console's run directory
# (a tmpfiles entry), all in the `door` component.
# What a door author installs: libhingework.a, its public headers, the CMake
# package and a pkg-config file, in the `development` component. CPack makes
# a Debian package of each; neither holds a file of the other's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZENTHARO_DATADIR ${CMAKE_INSTALL_DATADIR}/zentharo)
set(ZENTHARO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zentharo)

install(TARGETS zentharo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT door)
# Only the names the door looks for: anything else kept beside the screens
# stays in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/screens/ DESTINATION ${ZENTHARO_DATADIR}/screens COMPONENT door
        FILES_MATCHING REGEX "/(MENU|82|[1-9]|[1-7][0-9]|80)$")
install(FILES ${PROJECT_SOURCE_DIR}/examples/door.cfg.example DESTINATION ${ZENTHARO_DATADIR} COMPONENT door)
file(GLOB ZENTHARO_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(FILTER ZENTHARO_GUIDES EXCLUDE REGEX "/writing-a-door\\.md$")  # the kit's
install(FILES ${ZENTHARO_GUIDES} DESTINATION ${ZENTHARO_DOCDIR} COMPONENT door)
install(FILES ${PROJECT_SOURCE_DIR}/man/zentharo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT door)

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

# The framework's version, as its banner and the package know it.
file(STRINGS ${PROJECT_SOURCE_DIR}/framework/session/version.h HINGEWORK_FRAMEWORK_VERSION
     REGEX "kFrameworkVersion = ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" HINGEWORK_FRAMEWORK_VERSION "${HINGEWORK_FRAMEWORK_VERSION}")
set(HINGEWORK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Hingework)
install(TARGETS hingework EXPORT HingeworkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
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
file(RELATIVE_PATH HINGEWORK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" HINGEWORK_PC_TO_PREFIX "${HINGEWORK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/hingework.pc.in ${PROJECT_BINARY_DIR}/hingework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/hingework.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
set(HINGEWORK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libhingework-dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/writing-a-door.md DESTINATION ${HINGEWORK_DOCDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/oneliners/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/oneliners/oneliners.cpp
        DESTINATION ${HINGEWORK_DOCDIR}/examples/oneliners COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentharo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZENTHARO developers" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows the sysop's ANSI screen files to callers")
set(CPACK_COMPONENT_DOOR_DESCRIPTION
    "ZENTHARO is a door for a bulletin-board system: the BBS starts it for one
caller on one node, it shows a menu of the sysop's ANSI screen files, mirrors
the session on the sysop's console and hands the caller back with the drop
file written back. It reads PCBOARD.SYS, USERS.SYS, DOOR.SYS, CALLINFO.BBS,
DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS and TRIBBS.SYS.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door development)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME zentharo)
set(CPACK_DEBIAN_DOOR_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/postinst;${PROJECT_BINARY_DIR}/debian/postrm")
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Hingework is the framework ZENTHARO is built on, for writing doors of
your own: it reads and writes back the drop files, drives the caller's line
(inherited, a socket, telnet or a serial port), mirrors the session on the
sysop's console with status lines, sysop keys, chat and shell, and watches
the caller's time. This package holds libhingework.a, its headers, a CMake
package (find_package(Hingework)) and a pkg-config file.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhingework-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libncurses-dev")
# A build with HINGEWORK_STATIC=OFF links ncurses and the C++ runtime
# dynamically; the package then has to depend on them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
