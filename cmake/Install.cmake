# What `cmake --install` puts where, and the Debian package made from the same rules.
#
#   bin/                          Zerlin, zerlin-sim, zerlin-visa, zerlin-relay
#   share/zerlin/                 CN.qm and the user manuals (Zerlin's working folder)
#   share/applications/           the desktop entry, which starts Zerlin in share/zerlin
#   share/icons/hicolor/          the program icon at the usual sizes
#   share/man/man1/               zerlin-sim.1, zerlin-visa.1, zerlin-relay.1
#   share/doc/zerlin/             relay.ini, an annotated relay configuration
#   lib/systemd/system/           zerlin-relay.service (reads /etc/zerlin/relay.ini)
#   lib/udev/rules.d/             the udev rule that opens USB-TMC nodes to the seat user
#
# The desktop entry names the data folder by its absolute path, so the prefix is fixed
# when the build is configured (CMAKE_INSTALL_PREFIX), and the package uses the same one.
include(GNUInstallDirs)

set(ZERLIN_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of udev rules, relative to the install prefix or absolute")
set(ZERLIN_DATA_DIR "${CMAKE_INSTALL_DATADIR}/zerlin")
set(ZERLIN_FULL_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/zerlin")

install(TARGETS Zerlin zerlin-sim zerlin-visa zerlin-relay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/CN.qm DESTINATION ${ZERLIN_DATA_DIR})
# docs/CMakeLists.txt installs the manuals into the same folder.

# Desktop entry: its working folder is the data folder, where Zerlin finds CN.qm and the
# manual by their bare names.
configure_file(${CMAKE_SOURCE_DIR}/docs/desktop/zerlin.desktop.in
               ${CMAKE_BINARY_DIR}/desktop/zerlin.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/zerlin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Icons from the SVG drawing of the window icon.
find_program(ZERLIN_RSVG_CONVERT NAMES rsvg-convert REQUIRED)
set(icon_svg ${CMAKE_SOURCE_DIR}/image/svg/app2.svg)
set(icon_files)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/zerlin.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${ZERLIN_RSVG_CONVERT} -w ${size} -h ${size} ${icon_svg} -o ${png}
    DEPENDS ${icon_svg}
    COMMENT "Drawing the ${size}x${size} program icon")
  list(APPEND icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(zerlin_icons ALL DEPENDS ${icon_files})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME zerlin.svg)

install(FILES ${CMAKE_SOURCE_DIR}/docs/man/zerlin-sim.1 ${CMAKE_SOURCE_DIR}/docs/man/zerlin-visa.1
              ${CMAKE_SOURCE_DIR}/docs/man/zerlin-relay.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The relay as a sandboxed service; it is not enabled by the package, as it needs a
# configuration of routes first (the example goes beside the other documentation).
set(ZERLIN_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of systemd units, relative to the install prefix or absolute")
configure_file(${CMAKE_SOURCE_DIR}/docs/relay/zerlin-relay.service.in
               ${CMAKE_BINARY_DIR}/relay/zerlin-relay.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/relay/zerlin-relay.service DESTINATION ${ZERLIN_SYSTEMD_UNIT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/relay/relay.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zerlin)
install(FILES ${CMAKE_SOURCE_DIR}/docs/70-zerlin-usbtmc.rules DESTINATION ${ZERLIN_UDEV_RULES_DIR})

# Debian package: `cpack -G DEB` in the build folder (scripts/make-deb does it all).
set(CPACK_PACKAGE_NAME "zerlin")
set(CPACK_PACKAGE_VENDOR "Zerlin")
set(CPACK_PACKAGE_CONTACT "Zerlin developers <zerlin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control and recording for a bench digital multimeter")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zerlin connects to one bench digital multimeter over USB, LAN or RS232, shows its "
  "readings on a virtual LCD, changes its settings and records every reading in tables "
  "and a trend chart, with printing and spreadsheet export. zerlin-sim is a simulated "
  "meter; zerlin-visa lists and queries instruments; zerlin-relay is a small HTTP relay "
  "that puts services on 127.0.0.1 behind one entry with limits and routes.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Chinese glyphs for the Chinese interface; the plain window works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
configure_file(${CMAKE_SOURCE_DIR}/docs/desktop/postinst.in ${CMAKE_BINARY_DIR}/deb/postinst @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/deb/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
