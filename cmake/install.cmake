# What `make install` and the Debian package put where: the program among the games, the
# desktop module in a directory of its own among the libraries, the menu entry, icons,
# AppStream metainfo, manual pages, the messages in Swedish (cmake/messages.cmake), copyright
# and changelog. `uninstall` removes what the last
# install wrote, as listed in its install manifest.
set(DIM_DIST ${CMAKE_SOURCE_DIR}/dist)
set(DIM_APPSTREAM_ID example.dimmelborg.dimmelborg)  # the homepage's domain, reversed

install(TARGETS dimmelborg RUNTIME DESTINATION ${DIM_INSTALL_GAMESDIR})
install(TARGETS dimmelborg_desktop LIBRARY DESTINATION ${DIM_INSTALL_MODULEDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${DIM_DIST}/dimmelborg.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DIM_DIST}/${DIM_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${ICON_DIR}/hicolor/${size}x${size}/apps/dimmelborg.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ICON_DIR}/hicolor/scalable/apps/dimmelborg.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog are installed compressed, without a time stamp in the gzip
# header, so that two builds of the same source give the same files.
find_program(GZIP gzip REQUIRED)
set(DIM_COMPRESSED ${CMAKE_BINARY_DIR}/compressed)
# The Swedish manual page (dimmelborg.sv.6) goes beside the English one, under the language's
# folder.
add_custom_command(
  OUTPUT ${DIM_COMPRESSED}/dimmelborg.6.gz ${DIM_COMPRESSED}/sv/dimmelborg.6.gz
         ${DIM_COMPRESSED}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_COMPRESSED}/sv
  COMMAND ${GZIP} -9nc ${DIM_DIST}/dimmelborg.6 > ${DIM_COMPRESSED}/dimmelborg.6.gz
  COMMAND ${GZIP} -9nc ${DIM_DIST}/dimmelborg.sv.6 > ${DIM_COMPRESSED}/sv/dimmelborg.6.gz
  COMMAND ${GZIP} -9nc ${DIM_DIST}/changelog > ${DIM_COMPRESSED}/changelog.gz
  DEPENDS ${DIM_DIST}/dimmelborg.6 ${DIM_DIST}/dimmelborg.sv.6 ${DIM_DIST}/changelog
  COMMENT "Compressing the manual pages and the changelog")
add_custom_target(compressed_docs ALL DEPENDS ${DIM_COMPRESSED}/dimmelborg.6.gz)
install(FILES ${DIM_COMPRESSED}/dimmelborg.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DIM_COMPRESSED}/sv/dimmelborg.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/sv/man6)
install(FILES ${DIM_DIST}/copyright ${DIM_COMPRESSED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake
               @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake
                  COMMENT "Removing what the last install put in place")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dimmelborg)
set(CPACK_PACKAGE_VENDOR "The Dimmelborg developers")
# The game's own mail address, the one its farewell shows.
set(CPACK_PACKAGE_CONTACT "The Dimmelborg developers <spel@dimmelborg.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small Swedish text adventure from the DOS era")
# The extended description, each line as the control file shows it after the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "You are shut inside a large, ugly house and must find the key that lets you
out. Every location is a screen of Swedish text ending in numbered choices.
.
The game is re-created together with everything it stood on: the 640x200
sixteen-colour screen with its 8x8 text, the number prompt and its line
editor, music on the PC speaker, line drawings, the break, pause and printer
keys and the run-time error reports. It plays in a window with sound, or
headless, driven by a key script, for tests and automation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.dimmelborg.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --speak talks to the speech service; the menu's "play in a terminal" opens the system's terminal.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher, x-terminal-emulator")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)

# Every time stamp in the package is the date of the last changelog entry (unless
# SOURCE_DATE_EPOCH is set already), so that the same source gives the same .deb, byte for byte,
# wherever and whenever it is built. cpack reads the variable when it runs, from the file below.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DIM_DIST}/changelog)
file(STRINGS ${DIM_DIST}/changelog DIM_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" DIM_CHANGELOG_DATE "${DIM_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${DIM_CHANGELOG_DATE}" +%s OUTPUT_VARIABLE DIM_CHANGELOG_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE DIM_DATE_FAILED)
if(DIM_DATE_FAILED OR NOT DIM_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "dist/changelog: no date in its last entry's trailer line")
endif()
set(DIM_CPACK_CONFIG ${CMAKE_BINARY_DIR}/cpack_project_config.cmake)
file(WRITE ${DIM_CPACK_CONFIG}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${DIM_CHANGELOG_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${DIM_CPACK_CONFIG})
include(CPack)
