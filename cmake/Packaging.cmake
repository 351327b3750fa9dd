# The Debian package (scripts/package.sh): cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr -DTILOMA_DEBIAN_PACKAGE=ON.
option(TILOMA_DEBIAN_PACKAGE "Install the Debian package's documents (copyright, changelog.gz)" OFF)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tiloma)
set(CPACK_PACKAGE_VENDOR "the Tiloma authors")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "output of a shell script in the panel or a status bar")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tiloma runs the active one of a list of shell scripts every few seconds and
shows its trimmed output as a text title next to a symbolic icon: as a
status item in the desktop panel (StatusNotifierItem, through Ayatana
AppIndicator), or as lines on standard output for i3blocks, polybar and
Waybar. A script that hangs is stopped at its timeout with its whole
process tree. The status menu switches scripts, refreshes, pauses and opens
a settings window in which scripts are created, edited and tested.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tiloma authors <tiloma@vek.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TILOMA_WEB_HOST}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Stripped as dh_strip strips, which CPACK_STRIP_FILES does not quite do.
set(CPACK_STRIP_FILES OFF)
set(CPACK_TILOMA_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/StripPackageFiles.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# The libraries the program and its module link, found by dpkg-shlibdeps ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... but not the C library that packed relocations need (dpkg-shlibdeps goes by symbols, and
# GLIBC_ABI_DT_RELR names none).
if(TILOMA_LINKER_PACKS_RELOCS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()
# ... and what it loads at run time (scripts/package-test.sh checks that each is named):
# libcurl (dlopen "libcurl.so.4") for the update check alone, so a recommendation. The preset
# symbols come from the Adwaita icon theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4, adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")

if(TILOMA_DEBIAN_PACKAGE)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in
    ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in
    ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  find_program(TILOMA_GZIP gzip REQUIRED)
  set(out ${CMAKE_BINARY_DIR}/packaging)
  add_custom_command(OUTPUT ${out}/changelog.gz ${out}/CHANGELOG.md.gz
    COMMAND ${TILOMA_GZIP} -9nc changelog > changelog.gz
    COMMAND ${TILOMA_GZIP} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > CHANGELOG.md.gz
    WORKING_DIRECTORY ${out}
    DEPENDS ${out}/changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
  add_custom_target(tiloma_debian_docs ALL DEPENDS ${out}/changelog.gz ${out}/CHANGELOG.md.gz)
  install(FILES ${out}/copyright ${out}/changelog.gz ${out}/CHANGELOG.md.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tiloma)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tiloma)
endif()

include(CPack)
