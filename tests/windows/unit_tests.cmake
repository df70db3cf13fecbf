# The unit tests of the core (the ground, the console with its number conversion, the
# notations, the frame and the game) and those of the system seam's Windows forms, built for
# Windows to run under Wine (tests/windows/unit_test.sh runs each).
find_package(GTest REQUIRED)
set(DIM_WINDOWS_UNIT_DIRS machine console notation frame game)
set(DIM_WINDOWS_UNIT_LIBS dim_machine dim_console dim_notation dim_game dim_game)
set(windows_tests "")
foreach(dir lib IN ZIP_LISTS DIM_WINDOWS_UNIT_DIRS DIM_WINDOWS_UNIT_LIBS)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(name ${dir}_${stem})
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
    if(stem STREQUAL "parse_number_exact_test")
      target_compile_options(${name} PRIVATE -O2)
    endif()
    list(APPEND windows_tests ${name})
  endforeach()
endforeach()
# The Windows forms' own tests, where no end-to-end run reaches them.
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/os/*_windows_test.cpp)
foreach(src ${sources})
  get_filename_component(stem ${src} NAME_WE)
  add_executable(os_${stem} ${src})
  target_link_libraries(os_${stem} PRIVATE dim_os GTest::gtest GTest::gtest_main)
  list(APPEND windows_tests os_${stem})
endforeach()
# What the number conversion makes of generated cases, compared with the native build's
# (tests/windows/number_test.sh).
add_executable(number_bits ${CMAKE_SOURCE_DIR}/tests/console/number_bits.cpp)
target_include_directories(number_bits PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(number_bits PRIVATE dim_console)
target_compile_options(number_bits PRIVATE -O2)
# What the console shows, read back from inside it (tests/windows/terminal_test.sh).
add_executable(console_text ${CMAKE_SOURCE_DIR}/tests/windows/console_text.cpp)
add_custom_target(windows_unit_tests DEPENDS ${windows_tests} number_bits console_text)
# The list the runner reads.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows_unit_tests.txt
     CONTENT "$<JOIN:${windows_tests},\n>\n")
