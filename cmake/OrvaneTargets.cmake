# Helpers shared by every folder's CMakeLists.txt.

# orvane_add_test(NAME SOURCES src... [LIBS lib...] [LABELS label...] [GUI])
# Builds one GoogleTest program and registers its tests with CTest, in both builds. In the
# windows build the tests run under Wine through the cross-compiling emulator, with the Wine
# server of the emulator's prefix (cmake/OrvaneWine.cmake); discovery runs at test time
# (PRE_TEST), never after a build.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ORVANE_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  endif()
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  set(properties TIMEOUT 300)
  if(WIN32)
    list(APPEND properties FIXTURES_REQUIRED ${ORVANE_WINE_FIXTURE})
  endif()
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
