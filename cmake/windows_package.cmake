# What a Windows player downloads: dimmelborg-VERSION-windows-x64.zip (the program, README.txt
# and the licence, to run from any folder) and dimmelborg-VERSION-windows-x64-setup.exe (the
# same installed for the user, with a Start-menu entry and an uninstaller), built with
# Debian's zip and NSIS. `windows_packages` makes both in the build folder.
find_program(DIM_ZIP zip REQUIRED)
find_program(DIM_MAKENSIS makensis REQUIRED)
set(DIM_WINDOWS_NAME dimmelborg-${PROJECT_VERSION}-windows-x64)
set(DIM_WINDOWS_STAGE ${CMAKE_BINARY_DIR}/stage)
set(DIM_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${DIM_WINDOWS_NAME}.zip)
set(DIM_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/${DIM_WINDOWS_NAME}-setup.exe)

# Notepad reads either line end; the texts get Windows's, so that every editor shows them.
add_custom_command(
  OUTPUT ${DIM_WINDOWS_STAGE}/README.txt ${DIM_WINDOWS_STAGE}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_WINDOWS_STAGE}
  COMMAND sed "s/$/\\r/" ${CMAKE_SOURCE_DIR}/dist/windows/README.txt > ${DIM_WINDOWS_STAGE}/README.txt
  COMMAND sed "s/$/\\r/" ${CMAKE_SOURCE_DIR}/LICENSE > ${DIM_WINDOWS_STAGE}/LICENSE.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/windows/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
  VERBATIM)
add_custom_command(
  OUTPUT ${DIM_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dimmelborg> ${DIM_WINDOWS_ICON}
          ${DIM_WINDOWS_STAGE}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${DIM_WINDOWS_ZIP}
  # One folder in the zip, named as the zip; no time zone or owner in it (-X).
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip/${DIM_WINDOWS_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy ${DIM_WINDOWS_STAGE}/dimmelborg.exe
          ${DIM_WINDOWS_STAGE}/README.txt ${DIM_WINDOWS_STAGE}/LICENSE.txt
          ${CMAKE_BINARY_DIR}/zip/${DIM_WINDOWS_NAME}/
  COMMAND cd ${CMAKE_BINARY_DIR}/zip && ${DIM_ZIP} -qrX9 ${DIM_WINDOWS_ZIP} ${DIM_WINDOWS_NAME}
  DEPENDS dimmelborg ${DIM_WINDOWS_ICON} ${DIM_WINDOWS_STAGE}/README.txt
          ${DIM_WINDOWS_STAGE}/LICENSE.txt
  COMMENT "Packing ${DIM_WINDOWS_NAME}.zip"
  VERBATIM)
add_custom_command(
  OUTPUT ${DIM_WINDOWS_SETUP}
  COMMAND ${DIM_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${DIM_WINDOWS_STAGE}
          -DOUTFILE=${DIM_WINDOWS_SETUP} ${CMAKE_SOURCE_DIR}/dist/windows/installer.nsi
  DEPENDS ${DIM_WINDOWS_ZIP} ${CMAKE_SOURCE_DIR}/dist/windows/installer.nsi
  COMMENT "Building the installer ${DIM_WINDOWS_NAME}-setup.exe"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${DIM_WINDOWS_ZIP} ${DIM_WINDOWS_SETUP})
