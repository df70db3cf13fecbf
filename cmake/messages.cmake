# The program's own messages in other languages: po/LANG.po, compiled into
# locale/LANG/LC_MESSAGES/dimmelborg.mo in the build tree, where the program finds them as built,
# and installed into the system's locale folder. The target `pot` extracts the messages of the
# sources into po/dimmelborg.pot and merges it into each po/LANG.po.
set(DIM_LANGUAGES sv)
set(DIM_PO_DIR ${CMAKE_SOURCE_DIR}/po)
if(WIN32)
  # The Windows program has no catalogue yet (os/translate_windows.cpp): it speaks English.
  add_custom_target(dim_messages)
  return()
endif()
find_program(MSGFMT msgfmt REQUIRED)

set(DIM_INSTALL_LOCALEDIR ${CMAKE_INSTALL_LOCALEDIR})
file(RELATIVE_PATH DIM_LOCALE_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${DIM_INSTALL_GAMESDIR}
     ${CMAKE_INSTALL_PREFIX}/${DIM_INSTALL_LOCALEDIR})
target_compile_definitions(dim_app PRIVATE DIM_LOCALE_FROM_PROGRAM="${DIM_LOCALE_FROM_PROGRAM}"
                           DIM_INSTALL_FULL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")

set(catalogues "")
foreach(lang ${DIM_LANGUAGES})
  set(folder ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES)
  add_custom_command(
    OUTPUT ${folder}/dimmelborg.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MSGFMT} --check -o ${folder}/dimmelborg.mo ${DIM_PO_DIR}/${lang}.po
    DEPENDS ${DIM_PO_DIR}/${lang}.po
    COMMENT "Compiling the messages in ${lang}")
  list(APPEND catalogues ${folder}/dimmelborg.mo)
  install(FILES ${folder}/dimmelborg.mo DESTINATION ${DIM_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(dim_messages ALL DEPENDS ${catalogues})

# Every file under src/ that makes messages; tr() marks them.
find_program(XGETTEXT xgettext)
find_program(MSGMERGE msgmerge)
if(XGETTEXT AND MSGMERGE)
  set(merges "")
  foreach(lang ${DIM_LANGUAGES})
    list(APPEND merges COMMAND ${MSGMERGE} --quiet --update --backup=none --no-wrap
         ${DIM_PO_DIR}/${lang}.po ${DIM_PO_DIR}/dimmelborg.pot)
  endforeach()
  add_custom_target(pot
    COMMAND ${CMAKE_SOURCE_DIR}/tools/extract-messages ${DIM_PO_DIR}/dimmelborg.pot
    ${merges}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Extracting the messages into po/dimmelborg.pot and merging it into po/*.po")
endif()
