# The program as a desktop citizen: its command-line tests run the real executable.
if(TARGET test_app)
  add_dependencies(test_app tarvex-monitor)
endif()

# The window icon: the pixels of the installed PNG icons, turned into arrays at build time.
find_package(PNG REQUIRED)
add_executable(icon_pixels tools/icon_pixels.cpp)
target_link_libraries(icon_pixels PRIVATE PNG::PNG)
set(TARVEX_WINDOW_ICON_SIZES 16 32 48 64 128)
set(TARVEX_WINDOW_ICON_PNGS)
foreach(size ${TARVEX_WINDOW_ICON_SIZES})
  list(APPEND TARVEX_WINDOW_ICON_PNGS ${CMAKE_SOURCE_DIR}/res/icons/hicolor/${size}x${size}/apps/tarvex-monitor.png)
endforeach()
set(TARVEX_ICON_PIXELS ${CMAKE_BINARY_DIR}/generated/program_icon_pixels.cpp)
add_custom_command(OUTPUT ${TARVEX_ICON_PIXELS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND icon_pixels ${TARVEX_ICON_PIXELS} ${TARVEX_WINDOW_ICON_PNGS}
  DEPENDS icon_pixels ${TARVEX_WINDOW_ICON_PNGS}
  COMMENT "Window icon pixels from the PNG icons")
target_sources(tarvex_program PRIVATE ${TARVEX_ICON_PIXELS})
# The display tests compare the window icon with the icon files.
if(TARGET test_x11)
  target_link_libraries(test_x11 PRIVATE PNG::PNG)
endif()

# ---- installing: executable, menu entry, icons, AppStream metainfo, man page ----------------
include(GNUInstallDirs)
# The version, as --version and the About page show it, from the one place it is written.
file(STRINGS ${CMAKE_SOURCE_DIR}/core/version.h TARVEX_VERSION_LINE REGEX "kProgramVersion\\[\\] = ")
file(STRINGS ${CMAKE_SOURCE_DIR}/core/version.h TARVEX_BUILD_LINE REGEX "kProgramBuild\\[\\] = ")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" TARVEX_VERSION "${TARVEX_VERSION_LINE}")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" TARVEX_BUILD "${TARVEX_BUILD_LINE}")
set(TARVEX_RELEASE_DATE 2026-12-20)
set(TARVEX_HOMEPAGE "https://tarvex.example.org/monitor/" CACHE STRING "The program's home page, named by the package and the metainfo")
set(TARVEX_SCREENSHOT_URL "${TARVEX_HOMEPAGE}screenshot.png" CACHE STRING "Where software centres find docs/screenshot.png")
set(TARVEX_PACKAGE_MAINTAINER "Tarvex Monitor developers <maintainers@tarvex.example.org>" CACHE STRING "Maintainer field of the Debian package")

set(TARVEX_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
set(TARVEX_METAINFO ${TARVEX_DESKTOP_DIR}/org.tarvex.monitor.metainfo.xml)
set(TARVEX_MAN_PAGE ${TARVEX_DESKTOP_DIR}/tarvex-monitor.1)
configure_file(${CMAKE_SOURCE_DIR}/res/desktop/tarvex-monitor.metainfo.xml.in ${TARVEX_METAINFO} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/tarvex-monitor.1.in ${TARVEX_MAN_PAGE} @ONLY)
# The package's documents: the machine-readable copyright file and the changelog, dated by the
# release.
execute_process(COMMAND date -u -R -d "${TARVEX_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE TARVEX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TARVEX_COPYRIGHT ${TARVEX_DESKTOP_DIR}/copyright)
set(TARVEX_CHANGELOG ${TARVEX_DESKTOP_DIR}/changelog)
configure_file(${CMAKE_SOURCE_DIR}/res/debian/copyright.in ${TARVEX_COPYRIGHT} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/res/debian/changelog.in ${TARVEX_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${TARVEX_MAN_PAGE}.gz
  COMMAND gzip -9 -n -c ${TARVEX_MAN_PAGE} > ${TARVEX_MAN_PAGE}.gz
  DEPENDS ${TARVEX_MAN_PAGE}
  COMMENT "Compressing the man page")
add_custom_command(OUTPUT ${TARVEX_CHANGELOG}.gz
  COMMAND gzip -9 -n -c ${TARVEX_CHANGELOG} > ${TARVEX_CHANGELOG}.gz
  DEPENDS ${TARVEX_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(man_page ALL DEPENDS ${TARVEX_MAN_PAGE}.gz ${TARVEX_CHANGELOG}.gz)

install(TARGETS tarvex-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/tarvex-monitor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TARVEX_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARVEX_COPYRIGHT} ${TARVEX_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex-monitor)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/hicolor/${size}x${size}/apps/tarvex-monitor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/res/icons/hicolor/scalable/apps/tarvex-monitor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop files are checked by the tools that desktops and software centres use.
add_test(NAME DesktopEntry.PassesDesktopFileValidate
  COMMAND desktop-file-validate ${CMAKE_SOURCE_DIR}/res/desktop/tarvex-monitor.desktop)
add_test(NAME DesktopEntry.MetainfoPassesAppstreamValidate
  COMMAND appstreamcli validate --no-net ${TARVEX_METAINFO})
# groff reports warnings but still ends with status 0: any output at all is a failure.
add_test(NAME DesktopEntry.ManPageRendersWithoutWarnings
  COMMAND sh -c "out=$(LC_ALL=C.UTF-8 groff -man -ww -z \"$1\" 2>&1); rc=$?; printf '%s' \"$out\"; [ $rc -eq 0 ] && [ -z \"$out\" ]"
          sh ${TARVEX_MAN_PAGE})

# ---- the Debian package: cpack -G DEB in the build folder ----------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex-monitor)
set(CPACK_PACKAGE_VERSION ${TARVEX_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop monitor of CPU, memory, network traffic and mail")
# CPack puts the summary first and indents the lines of the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarvex Monitor shows four live meters in one compact window: the load of the
processors, free memory with uptime and the time of day, the traffic of one
network interface and the messages waiting in a POP3 mailbox. It floats on
top of other windows, docks onto a desktop bar and can watch a list of sites
with ICMP echo requests.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARVEX_HOMEPAGE}")
# Library dependencies come from the executable itself (dpkg-shlibdeps, of dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text needs a font, mail over TLS the system's OpenSSL (loaded at the first TLS check, so
# not found by dpkg-shlibdeps) and certificates, desktop notifications libsystemd's sd-bus
# (loaded at the first notification), and another machine's figures libcurl (loaded when a
# metrics URL is set).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, libssl3 | libssl3t64, ca-certificates, libsystemd0, libcurl4 | libcurl4t64")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
