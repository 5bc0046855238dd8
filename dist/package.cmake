# The Debian package: cpack -G DEB in the build folder writes
# movaro-converter_VERSION_ARCH.deb with the programs in /usr/bin and the
# data in /usr/share/movaro-converter. The uninstaller and its list stay out
# (apt removes the package); its documentation folder holds the copyright
# file and the changelog.
set(MOVARO_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${MOVARO_CHANGELOG_GZ}
  COMMAND gzip -n -9 -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${MOVARO_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(movaro_package_changelog ALL DEPENDS ${MOVARO_CHANGELOG_GZ})
# Everything the package holds, built (cpack only installs).
add_custom_target(movaro_package_files)
add_dependencies(movaro_package_files movaro-converter movaro-cli movaro_icons movaro_package_changelog movaro_man_pages
  movaro_format_dat movaro_help_file movaro_oldfilm_dat movaro_complete_wav)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${MOVARO_CHANGELOG_GZ}
  DESTINATION ${MOVARO_DOC_DIR} COMPONENT package_docs EXCLUDE_FROM_ALL)
# The programs' manual pages, compressed as Debian keeps them.
set(MOVARO_MAN_PAGES "")
foreach(program movaro-converter movaro-cli)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND gzip -n -9 -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1 > ${page}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1
    COMMENT "Compressing the manual page of ${program}")
  list(APPEND MOVARO_MAN_PAGES ${page})
endforeach()
add_custom_target(movaro_man_pages ALL DEPENDS ${MOVARO_MAN_PAGES})
install(FILES ${MOVARO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT package_docs EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME movaro-converter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tessiro)
set(CPACK_PACKAGE_CONTACT "Tessiro <support@tessiro.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video and audio converter")
# The package's long description (after the summary), in lines as the
# control file keeps them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Movaro Video Converter converts video and audio files into other formats.
Collect media files in a job list, give each job an output profile from a
catalog of devices and formats, trim, crop, add picture effects or merge
files, and convert the whole batch. movaro-cli does the same without windows.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program package_docs)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tessiro.com/movaro/)
# Qt's libraries from the binaries; the FFmpeg and SDL libraries the program
# binds at run time (dlopen), which no binary names, by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libavcodec59, libavformat59, libavfilter8, libavdevice59, libswscale6, libswresample4, libavutil57, libsdl2-2.0-0")
# Qt's own texts (the standard dialog buttons) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
