# Registers a test that runs a script (bash for .sh, Python for .py, anything else as it is):
#   dim_script_test(NAME SCRIPT [ARGS arg...] TIMEOUT seconds [LABELS label...] [SERIAL]
#                   [SKIPPABLE] [ENVIRONMENT VAR=value...] [FIXTURES_SETUP f] [FIXTURES_REQUIRED f]
#                   [FIXTURES_CLEANUP f])
# SCRIPT is relative to the calling folder unless absolute. SKIPPABLE: exit status 77 says the
# machine lacks what the test needs (a display server, a tool), and ctest counts it skipped.
# SERIAL: it runs alone, because it measures time. Every such test keeps its files in the test
# home (DIM_TEST_HOME), never in those of whoever runs it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(dim_script_test name script)
  cmake_parse_arguments(ARG "SERIAL;SKIPPABLE" "TIMEOUT;FIXTURES_SETUP;FIXTURES_REQUIRED;FIXTURES_CLEANUP"
                        "ARGS;LABELS;ENVIRONMENT" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_TIMEOUT)
    message(FATAL_ERROR "dim_script_test(${name}): a TIMEOUT, and nothing but the named options: "
                        "${ARG_UNPARSED_ARGUMENTS}")
  endif()
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${script})
    message(FATAL_ERROR "dim_script_test(${name}): no script ${script}")
  endif()
  if(script MATCHES "\\.sh$")
    set(command bash ${script})
  elseif(script MATCHES "\\.py$")
    set(command ${Python3_EXECUTABLE} ${script})
  else()
    set(command ${script})
  endif()
  set(environment ${ARG_ENVIRONMENT} ${DIM_TEST_HOME})
  add_test(NAME ${name} COMMAND ${command} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  if(ARG_SKIPPABLE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES_SETUP)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${ARG_FIXTURES_SETUP})
  endif()
  if(ARG_FIXTURES_CLEANUP)
    set_tests_properties(${name} PROPERTIES FIXTURES_CLEANUP ${ARG_FIXTURES_CLEANUP})
  endif()
  if(ARG_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURES_REQUIRED})
  endif()
endfunction()
