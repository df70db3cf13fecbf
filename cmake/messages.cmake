# The program's own messages in other languages: po/LANG.po, compiled into
# locale/LANG/LC_MESSAGES/dimmelborg.mo in the build tree. The Linux program finds them there as
# built, and installed in the system's locale folder; the Windows program carries them inside
# itself (a generated source of dim_os, read by os/message_catalogue_file). The target `pot`
# extracts the messages of the sources into po/dimmelborg.pot and merges it into each po/LANG.po.
set(DIM_LANGUAGES sv)
set(DIM_PO_DIR ${CMAKE_SOURCE_DIR}/po)
find_program(MSGFMT msgfmt REQUIRED)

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
  if(NOT WIN32)
    install(FILES ${folder}/dimmelborg.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
  endif()
endforeach()
add_custom_target(dim_messages ALL DEPENDS ${catalogues})

if(WIN32)
  set(built_in ${CMAKE_BINARY_DIR}/generated/built_in_catalogues.cpp)
  string(REPLACE ";" "," languages "${DIM_LANGUAGES}")
  add_custom_command(
    OUTPUT ${built_in}
    COMMAND ${CMAKE_COMMAND} -DLANGUAGES=${languages} -DFOLDER=${CMAKE_BINARY_DIR}/locale
            -DOUTPUT=${built_in} -P ${CMAKE_SOURCE_DIR}/cmake/built_in_catalogues.cmake
    DEPENDS ${catalogues} ${CMAKE_SOURCE_DIR}/cmake/built_in_catalogues.cmake
    COMMENT "Building the catalogues into the program")
  target_sources(dim_os PRIVATE ${built_in})
else()
  set(DIM_INSTALL_LOCALEDIR ${CMAKE_INSTALL_LOCALEDIR})
  file(RELATIVE_PATH DIM_LOCALE_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${DIM_INSTALL_GAMESDIR}
       ${CMAKE_INSTALL_PREFIX}/${DIM_INSTALL_LOCALEDIR})
  target_compile_definitions(dim_app PRIVATE DIM_LOCALE_FROM_PROGRAM="${DIM_LOCALE_FROM_PROGRAM}"
                             DIM_INSTALL_FULL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
endif()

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
