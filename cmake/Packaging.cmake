# Install rules and the Debian packages, one per component:
#   naru-configurator  the window, its desktop entry and its icon in the hicolor theme
#   naructl            the command-line tool, with naru-fwpack
#   naru-sim           the simulated sensor, for training and demonstration
# Everything goes under /usr. scripts/package.sh builds the packages from a Release build.
include(GNUInstallDirs)

set(NARU_PACKAGE_MAINTAINER "NARU configurator maintainers <maintainers@naru-configurator.example>"
    CACHE STRING "Maintainer of the Debian packages (name <address>)")

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS naructl naru-fwpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT naructl)
# naructl's manual page, made from its own help texts once it is built, and its bash completion.
string(TIMESTAMP naru_manual_date "%Y-%m-%d" UTC)
set(naructl_manual ${PROJECT_BINARY_DIR}/packaging/naructl.1)
add_custom_command(OUTPUT ${naructl_manual}.gz
  COMMAND ${packaging_dir}/naructl-manpage.sh $<TARGET_FILE:naructl> ${PROJECT_VERSION} ${naru_manual_date} > ${naructl_manual}
  COMMAND gzip -9 -n -f ${naructl_manual}
  DEPENDS naructl ${packaging_dir}/naructl-manpage.sh
  COMMENT "naructl manual page"
  VERBATIM)
add_custom_target(naructl_manual ALL DEPENDS ${naructl_manual}.gz)
install(FILES ${naructl_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT naructl)
install(FILES ${packaging_dir}/naructl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME naructl COMPONENT naructl)
# The udev rule that gives FTDI adapters a 1 ms latency timer and keeps ModemManager off the
# serial adapters (udev reads /usr/lib/udev/rules.d whatever the install prefix).
install(FILES ${packaging_dir}/60-naru-serial-latency.rules DESTINATION lib/udev/rules.d COMPONENT naructl)
install(TARGETS naru-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT naru-sim)
set(naru_components naructl naru-sim)

if(NARU_BUILD_GUI)
  install(TARGETS naru-configurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT naru-configurator)
  install(FILES ${packaging_dir}/naru-configurator.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT naru-configurator)
  install(FILES ${NARU_ICON_DIR}/naru-configurator.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT naru-configurator)
  foreach(size IN LISTS NARU_ICON_SIZES)
    install(FILES ${NARU_ICON_DIR}/hicolor/${size}x${size}/apps/naru-configurator.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT naru-configurator)
  endforeach()
  list(PREPEND naru_components naru-configurator)
endif()

# The changelog's newest entry must be this version: the packages carry it as their history.
file(STRINGS ${packaging_dir}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^naru \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}'; "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_dir}/changelog)

# Every package has its copyright file and its changelog (compressed without a time stamp, so
# that the same source gives the same package).
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9 -n -c ${packaging_dir}/changelog
                OUTPUT_FILE ${changelog_gz} RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "could not compress packaging/changelog: ${gzip_result}")
endif()
foreach(component IN LISTS naru_components)
  install(FILES ${packaging_dir}/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME naru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${NARU_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${naru_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Installed files are not writable by others, whatever the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_NARU-CONFIGURATOR_PACKAGE_NAME naru-configurator)
set(CPACK_DEBIAN_NARU-CONFIGURATOR_PACKAGE_SECTION electronics)
# The window's layout is drawn for this font's metrics; any sans-serif font works.
set(CPACK_DEBIAN_NARU-CONFIGURATOR_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_DEBIAN_NARU-CONFIGURATOR_DESCRIPTION
"configurator for NARU capacitive fuel level sensors
The window finds a NARU fuel level sensor on the serial ports by itself, shows
its identity and live readings, edits and writes its settings under its
password, calibrates it, keeps profiles and calibration tables in files,
changes the password and replaces the firmware through the sensor's
bootloader.")

set(CPACK_DEBIAN_NARUCTL_PACKAGE_NAME naructl)
set(CPACK_DEBIAN_NARUCTL_PACKAGE_SECTION electronics)
# 'naructl report' draws its PDF's text with whatever sans-serif font is installed.
# Its completion (installed with it) is loaded by bash-completion.
set(CPACK_DEBIAN_NARUCTL_PACKAGE_RECOMMENDS "fonts-liberation2 | fonts-dejavu-core, bash-completion")
set(CPACK_DEBIAN_NARUCTL_DESCRIPTION
"command-line tool for NARU capacitive fuel level sensors
naructl finds a NARU fuel level sensor on the serial ports and reads its
identity, live readings and settings, writes them, calibrates, records
readings and writes installation reports as PDF, or replaces its firmware,
with plain or JSON output for scripts, and lists the serial ports with the
adapter behind each. naru-fwpack makes an encrypted firmware file from an Intel
HEX file. A udev rule gives FTDI adapters a 1 ms latency timer and keeps
ModemManager off USB serial adapters.")

set(CPACK_DEBIAN_NARU-SIM_PACKAGE_NAME naru-sim)
set(CPACK_DEBIAN_NARU-SIM_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_NARU-SIM_DESCRIPTION
"simulated NARU fuel level sensor for training and demonstration
naru-sim answers like a NARU capacitive fuel level sensor on a
pseudo-terminal, published as a COM port name in a port folder, so that the
configurator and naructl can be tried and taught without a sensor. Faults
can be asked for on its standard input.")

include(CPack)
