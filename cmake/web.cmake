# The browser build (with emscripten): the game on the web machine, and its page in DIM_WEB_DIR.
# The libraries are CMakeLists.txt's; here are the web's programs and the page.
set(DIM_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page is written")
option(DIM_WEB_SINGLE "One HTML file holding the program and the worklet, for file://" OFF)

# The page's program: its entry, the game and the web machine.
add_executable(dimmelborg_web ${CMAKE_SOURCE_DIR}/src/app/page_entry.cpp)
target_link_libraries(dimmelborg_web PRIVATE dim_game dim_web)
set(WEB_LINK_OPTIONS
    # A wait hands the event loop back to the page; the program's stack is kept meanwhile.
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    -sMODULARIZE=1 -sEXPORT_NAME=createDimmelborg -sENVIRONMENT=web
    -sEXPORTED_FUNCTIONS=_dim_run -sEXPORTED_RUNTIME_METHODS=ccall
    -sFILESYSTEM=0 -sINITIAL_MEMORY=16777216 -sALLOW_MEMORY_GROWTH=0 --no-entry)
if(DIM_WEB_SINGLE)
  list(APPEND WEB_LINK_OPTIONS -sSINGLE_FILE=1)
endif()
target_link_options(dimmelborg_web PRIVATE ${WEB_LINK_OPTIONS})

# The page's icons, drawn by the desktop's icon generator run under node; without libpng here it
# leaves the pictures raw, and tools/web-page.py writes the PNGs the page uses.
add_executable(icongen_web ${CMAKE_SOURCE_DIR}/tools/icongen.cpp)
target_link_libraries(icongen_web PRIVATE dim_game dim_headless)
target_compile_definitions(icongen_web PRIVATE DIM_ICONS_RAW)
target_link_options(icongen_web PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)
set(WEB_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${WEB_ICON_DIR}/hicolor/scalable/apps/dimmelborg.svg
  COMMAND icongen_web ${WEB_ICON_DIR} ${CMAKE_BINARY_DIR}/generated/window_icon_unused.cpp
  DEPENDS icongen_web
  COMMENT "Drawing the page's icons")

set(PAGE_DIR ${CMAKE_SOURCE_DIR}/src/platform/web/page)
set(PAGE_FILES ${PAGE_DIR}/index.html ${PAGE_DIR}/page.js ${PAGE_DIR}/speaker-worklet.js
               ${PAGE_DIR}/manifest.webmanifest ${PAGE_DIR}/service-worker.js
               ${WEB_ICON_DIR}/hicolor/scalable/apps/dimmelborg.svg)
set_target_properties(dimmelborg_web PROPERTIES OUTPUT_NAME dimmelborg SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/program)
set(PROGRAM_JS ${CMAKE_BINARY_DIR}/program/dimmelborg.js)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(DIM_WEB_SINGLE)
  add_custom_command(
    OUTPUT ${DIM_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_WEB_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web-page.py --single
            ${PAGE_DIR} ${PROGRAM_JS} ${WEB_ICON_DIR} ${DIM_WEB_DIR}
    DEPENDS dimmelborg_web ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/tools/web-page.py
    COMMENT "Putting the page into one file")
else()
  add_custom_command(
    OUTPUT ${DIM_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_WEB_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web-page.py
            ${PAGE_DIR} ${PROGRAM_JS} ${WEB_ICON_DIR} ${DIM_WEB_DIR}
    DEPENDS dimmelborg_web ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/tools/web-page.py
    COMMENT "Writing the page")
endif()
add_custom_target(web_page ALL DEPENDS ${DIM_WEB_DIR}/index.html)

# The headless program for node, the same command line as the native one: its runs must leave
# the same trace, screens, sound and printer output. Built from the native program's libraries
# (CMakeLists.txt), with the web build's own files of src/app/.
add_executable(dimmelborg_node ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(dimmelborg_node PRIVATE dim_app)
set_target_properties(dimmelborg_node PROPERTIES OUTPUT_NAME dimmelborg SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(dimmelborg_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                    -sALLOW_MEMORY_GROWTH=1)

# The number conversion's printout of generated cases for node (tests/console/number_bits.cpp):
# long double has 113 bits here, and the conversion must give the native build's bits all the
# same. Built only when asked for.
add_executable(number_bits_node EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/console/number_bits.cpp
               ${CMAKE_SOURCE_DIR}/src/console/parse_number.cpp
               ${CMAKE_SOURCE_DIR}/src/console/decimal_value.cpp)
target_include_directories(number_bits_node PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
set_target_properties(number_bits_node PROPERTIES OUTPUT_NAME number_bits SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(number_bits_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
