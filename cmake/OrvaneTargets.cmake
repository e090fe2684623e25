# Helpers shared by every folder's CMakeLists.txt.

# orvane_add_test(NAME SOURCES src... [LIBS lib...] [LABELS label...] [GUI])
# Builds one GoogleTest program and registers its tests with CTest, in both builds, one CTest
# test per GoogleTest test, named as GoogleTest names it. Natively each test runs in a process
# of its own; discovery runs at test time (PRE_TEST), never after a build. In the windows build
# all the tests of a program run in one Wine process (orvane_add_wine_gtest, cmake/wine/), so
# they must leave process-wide state as they found it.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ORVANE_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  orvane_link_start_mark(${name})
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  endif()
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  if(WIN32)
    list(JOIN labels "," joined_labels)
    orvane_add_wine_gtest(${name} "${joined_labels}")
    return()
  endif()
  set(properties TIMEOUT 300)
  if(labels)
    # Test discovery at test time keeps one value per property, so the labels travel as one
    # comma-joined label; `ctest -L <name>` matches it as a regular expression.
    list(JOIN labels "," joined_labels)
    list(APPEND properties LABELS "${joined_labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()
