# The browser build (with emscripten): the game on the web machine, and its page in DIM_WEB_DIR.
set(DIM_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page is written")
option(DIM_WEB_SINGLE "One HTML file, the program and the worklet inside, that opens from file://" OFF)

set(WEB_SRC ${CMAKE_SOURCE_DIR}/src/platform/web)
add_library(dim_web STATIC ${WEB_SRC}/web_machine.cpp ${WEB_SRC}/web_keys.cpp
            ${CMAKE_SOURCE_DIR}/src/platform/parts/speaker.cpp)
target_link_libraries(dim_web PUBLIC dim_game)

add_executable(dimmelborg_web ${WEB_SRC}/web_entry.cpp)
target_link_libraries(dimmelborg_web PRIVATE dim_web)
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

set(PAGE_DIR ${WEB_SRC}/page)
set(PAGE_FILES ${PAGE_DIR}/index.html ${PAGE_DIR}/page.js ${PAGE_DIR}/speaker-worklet.js)
set_target_properties(dimmelborg_web PROPERTIES OUTPUT_NAME dimmelborg SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/program)
set(PROGRAM_JS ${CMAKE_BINARY_DIR}/program/dimmelborg.js)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(DIM_WEB_SINGLE)
  add_custom_command(
    OUTPUT ${DIM_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_WEB_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web-page.py --single
            ${PAGE_DIR} ${PROGRAM_JS} ${DIM_WEB_DIR}
    DEPENDS dimmelborg_web ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/tools/web-page.py
    COMMENT "Putting the page into one file")
else()
  add_custom_command(
    OUTPUT ${DIM_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIM_WEB_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web-page.py
            ${PAGE_DIR} ${PROGRAM_JS} ${DIM_WEB_DIR}
    DEPENDS dimmelborg_web ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/tools/web-page.py
    COMMENT "Writing the page")
endif()
add_custom_target(web_page ALL DEPENDS ${DIM_WEB_DIR}/index.html)
