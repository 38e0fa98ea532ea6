# What a sysop installs: the door, the example screens, a sample
# configuration, the guides and the man page, all in the `door` component,
# and the Debian package CPack makes from that component alone. Other
# components (a framework kit for door writers, say) go to packages of their
# own and never into the door's.
include(GNUInstallDirs)

set(ZENTHARO_DATADIR ${CMAKE_INSTALL_DATADIR}/zentharo)
set(ZENTHARO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zentharo)

install(TARGETS zentharo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT door)
# Only the names the door looks for: anything else kept beside the screens
# stays in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/screens/ DESTINATION ${ZENTHARO_DATADIR}/screens COMPONENT door
        FILES_MATCHING REGEX "/(MENU|82|[1-9]|[1-7][0-9]|80)$")
install(FILES ${PROJECT_SOURCE_DIR}/examples/door.cfg.example DESTINATION ${ZENTHARO_DATADIR} COMPONENT door)
file(GLOB ZENTHARO_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${ZENTHARO_GUIDES} DESTINATION ${ZENTHARO_DOCDIR} COMPONENT door)
install(FILES ${PROJECT_SOURCE_DIR}/man/zentharo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT door)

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
set(CPACK_COMPONENTS_ALL door)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME zentharo)
set(CPACK_DEBIAN_DOOR_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A build with HINGEWORK_STATIC=OFF links ncurses and the C++ runtime
# dynamically; the package then has to depend on them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
