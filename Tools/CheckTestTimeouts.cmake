# cmake -DBUILD=<build dir> -P Tools/CheckTestTimeouts.cmake
# Fails when a registered test has no TIMEOUT: a loop that never ends must
# fail the run instead of stalling it.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} --show-only=json-v1
  OUTPUT_VARIABLE Json RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BUILD}")
endif()
string(JSON Count LENGTH "${Json}" tests)
set(Missing "")
if(Count GREATER 0)
  math(EXPR Last "${Count} - 1")
  foreach(I RANGE ${Last})
    string(JSON Name GET "${Json}" tests ${I} name)
    string(JSON Properties ERROR_VARIABLE NoProperties GET "${Json}" tests ${I} properties)
    if(NoProperties OR NOT Properties MATCHES "\"TIMEOUT\"")
      list(APPEND Missing ${Name})
    endif()
  endforeach()
endif()
if(Missing)
  message(FATAL_ERROR "tests without a TIMEOUT in ${BUILD}: ${Missing}")
endif()
message(STATUS "${Count} tests in ${BUILD}, each with a TIMEOUT")
