# The Windows program (cmake/windows-x64.cmake, make windows): one dimmelborg.exe with the window
# and the terminal linked in, its icon, version and manifest; the zip and the installer a player
# downloads; and, with DIM_TESTS, the unit tests of the core built to run under Wine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The desktop's machines, linked into the program (src/app/linked_desktop.cpp).
add_library(dim_desktop STATIC ${CMAKE_SOURCE_DIR}/src/platform/module/desktop_module.cpp)
target_link_libraries(dim_desktop PUBLIC dim_sdl dim_text)
target_compile_definitions(dim_desktop PRIVATE DIM_MODULE_STAMP="${PROJECT_VERSION}")
target_link_libraries(dim_app PUBLIC dim_desktop)

# The icons are drawn by the game's own drawing code, as on Linux; the tool runs under Wine.
add_executable(icongen tools/icongen.cpp)
target_link_libraries(icongen PRIVATE dim_game dim_headless PNG::PNG)
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(WINDOW_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
set(DIM_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_pngs "")
foreach(size ${DIM_ICON_SIZES})
  list(APPEND icon_pngs ${ICON_DIR}/hicolor/${size}x${size}/apps/dimmelborg.png)
endforeach()
add_custom_command(
  OUTPUT ${WINDOW_ICON_CPP} ${icon_pngs}
  COMMAND icongen ${ICON_DIR} ${WINDOW_ICON_CPP}
  DEPENDS icongen
  COMMENT "Drawing the icons")
target_sources(dim_sdl PRIVATE ${WINDOW_ICON_CPP})
set(DIM_WINDOWS_ICON ${CMAKE_BINARY_DIR}/dimmelborg.ico)
add_custom_command(
  OUTPUT ${DIM_WINDOWS_ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/windows-icon.py ${DIM_WINDOWS_ICON}
          ${icon_pngs}
  DEPENDS ${icon_pngs} ${CMAKE_SOURCE_DIR}/tools/windows-icon.py
  COMMENT "Packing the program's icon")

set(DIM_WINDOWS_MANIFEST ${CMAKE_SOURCE_DIR}/dist/windows/dimmelborg.manifest)
set(DIM_WINDOWS_RC ${CMAKE_BINARY_DIR}/generated/dimmelborg.rc)
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/dimmelborg.rc.in ${DIM_WINDOWS_RC} @ONLY)
set_source_files_properties(${DIM_WINDOWS_RC} PROPERTIES
                            OBJECT_DEPENDS "${DIM_WINDOWS_ICON};${DIM_WINDOWS_MANIFEST}")
enable_language(RC)

# A console program: the terminal form and the headless runs write to the console they were
# started from, and a run from Explorer gets a console of its own.
add_executable(dimmelborg src/main.cpp ${DIM_WINDOWS_RC})
target_link_libraries(dimmelborg PRIVATE dim_app)
target_link_options(dimmelborg PRIVATE -mconsole $<$<CONFIG:Release>:-s>)

# The program's messages in other languages (po/), built into it.
include(cmake/messages.cmake)

include(cmake/windows_package.cmake)

if(DIM_TESTS)
  include(tests/windows/unit_tests.cmake)
endif()
