# The Wine test harness of the windows build (cmake/wine/README.md draws it): the Wine server of
# each prefix the tests use as a CTest fixture, the wiring of a test to one, the GoogleTest
# programs' tests under Wine, the start mark. Included by every build; outside a windows build
# with its tests the functions do nothing.

# The folder of the harness: its scripts, the start mark and their tests.
set(ORVANE_WINE_DIR ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  # Runs a Windows program of the build under Wine: wine-run PREFIX PROGRAM [ARGS...].
  set(ORVANE_WINE_RUN ${ORVANE_WINE_DIR}/wine-run)
endif()
if(WIN32 AND ORVANE_BUILD_TESTS)
  set(ORVANE_WINE_TESTS ON)
else()
  set(ORVANE_WINE_TESTS OFF)
endif()
set_property(GLOBAL PROPERTY ORVANE_WINE_FIXTURES "")

# orvane_wine_prefix(FIXTURE PREFIX): the fixture FIXTURE, the server of the Wine prefix PREFIX
# for the whole test run: the test FIXTURE_start starts it, FIXTURE_stop stops it once every
# test requiring FIXTURE has ended, and waits until it is gone.
function(orvane_wine_prefix fixture prefix)
  if(NOT ORVANE_WINE_TESTS)
    return()
  endif()
  set(server ${ORVANE_WINE_DIR}/wine-server)
  add_test(NAME ${fixture}_start COMMAND ${server} start ${prefix})
  set_tests_properties(${fixture}_start PROPERTIES
    FIXTURES_SETUP ${fixture} LABELS wine TIMEOUT 300)
  add_test(NAME ${fixture}_stop COMMAND ${server} stop ${prefix})
  set_tests_properties(${fixture}_stop PROPERTIES
    FIXTURES_CLEANUP ${fixture} LABELS wine TIMEOUT 120)
  set_property(GLOBAL APPEND PROPERTY ORVANE_WINE_FIXTURES ${fixture})
endfunction()

# orvane_wine_test(TEST... [FIXTURE FIXTURE]): wires tests that run Windows programs (their
# command a program of the build, run through the emulator, or a script calling
# ${ORVANE_WINE_RUN}) to the Wine server of the prefix they run in: FIXTURE, a fixture of
# orvane_wine_prefix, by default ${ORVANE_WINE_FIXTURE}, the emulator's. Each test requires
# FIXTURE in place of the fixture of any prefix declared before, carries the label wine, and
# finds wine-run in ORVANE_WINE_RUN (ENVIRONMENT_MODIFICATION, which the test's own ENVIRONMENT
# leaves alone). Call it once the tests' own FIXTURES_REQUIRED and LABELS are set: setting
# those again replaces what it added. Tests of the calling folder only (CTest's rule); FIXTURE
# may be declared later, in a folder added after (the end of the configure checks it is).
function(orvane_wine_test)
  cmake_parse_arguments(ARG "" "FIXTURE" "" ${ARGN})
  if(NOT ORVANE_WINE_TESTS)
    return()
  endif()
  set(fixture ${ORVANE_WINE_FIXTURE})
  if(ARG_FIXTURE)
    set(fixture ${ARG_FIXTURE})
  endif()
  get_property(wine_fixtures GLOBAL PROPERTY ORVANE_WINE_FIXTURES)
  set_property(GLOBAL APPEND PROPERTY ORVANE_WINE_USED_FIXTURES ${fixture})
  set(wine_run "ORVANE_WINE_RUN=set:${ORVANE_WINE_RUN}")
  foreach(test IN LISTS ARG_UNPARSED_ARGUMENTS)
    foreach(property FIXTURES_REQUIRED LABELS ENVIRONMENT_MODIFICATION)
      get_test_property(${test} ${property} value)
      if(NOT value)
        set(value "")
      endif()
      set(${property} ${value})
    endforeach()
    if(wine_fixtures)
      list(REMOVE_ITEM FIXTURES_REQUIRED ${wine_fixtures})
    endif()
    list(APPEND FIXTURES_REQUIRED ${fixture})
    if(NOT wine IN_LIST LABELS)
      list(APPEND LABELS wine)
    endif()
    if(NOT wine_run IN_LIST ENVIRONMENT_MODIFICATION)
      list(APPEND ENVIRONMENT_MODIFICATION "${wine_run}")
    endif()
    set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED "${FIXTURES_REQUIRED}"
      LABELS "${LABELS}"
      ENVIRONMENT_MODIFICATION "${ENVIRONMENT_MODIFICATION}")
  endforeach()
endfunction()

# orvane_link_start_mark(TARGET): links the start mark (start-mark/wine_start_mark.c) into a
# program of ours that the windows tests run under Wine, so wine-run can tell a run of it that
# failed from one Wine never ran; nothing in other builds.
function(orvane_link_start_mark target)
  if(TARGET orvane_wine_start_mark)
    target_link_libraries(${target} PRIVATE orvane_wine_start_mark)
  endif()
endfunction()

# The rest exists in a windows build with its tests only.
if(NOT ORVANE_WINE_TESTS)
  return()
endif()

# The prefix of the cross-compiling emulator (cmake/mingw-w64-x86_64.cmake).
set(ORVANE_WINE_FIXTURE wine_prefix)
orvane_wine_prefix(${ORVANE_WINE_FIXTURE} ${CMAKE_BINARY_DIR}/wineprefix)

# How wine-run treats a program Wine could not start (no Wine needed).
add_test(NAME wine_run_start_retry COMMAND ${ORVANE_WINE_DIR}/tests/wine_run_test.sh)
set_tests_properties(wine_run_start_retry PROPERTIES LABELS tools TIMEOUT 60)
# How wine-gtest reports each test of a program run once (no Wine needed).
add_test(NAME wine_gtest_verdicts COMMAND ${ORVANE_WINE_DIR}/tests/wine_gtest_test.sh)
set_tests_properties(wine_gtest_verdicts PROPERTIES LABELS tools TIMEOUT 60)

# The start mark (orvane_link_start_mark).
add_library(orvane_wine_start_mark OBJECT ${ORVANE_WINE_DIR}/start-mark/wine_start_mark.c)

# GoogleTest programs under Wine, one Wine process per program (wine-gtest):
# - the test <NAME>.run runs every test of the program at once and fails when the program does;
# - one test per GoogleTest test, named as GoogleTest names it, reads that run's verdict and
#   output for its test (or, selected alone, runs the program with only its test), so a failing
#   test is named in CTest's summary with its own output;
# - discovery lists the tests of every program whose file changed, all under one Wine server,
#   when CTest reads the tests (TEST_INCLUDE_FILES), never after a build.
set(ORVANE_WINE_GTEST_DIR ${CMAKE_BINARY_DIR}/wine-gtest)
set_property(GLOBAL PROPERTY ORVANE_WINE_GTEST_PROGRAMS "")

# orvane_add_wine_gtest(NAME LABELS): the CTest tests of the GoogleTest program NAME.
function(orvane_add_wine_gtest name labels)
  set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
  set(result ${ORVANE_WINE_GTEST_DIR}/${name})
  add_test(NAME ${name}.run
    COMMAND ${ORVANE_WINE_DIR}/wine-gtest run ${prefix} $<TARGET_FILE:${name}> ${result})
  set_tests_properties(${name}.run PROPERTIES LABELS "${labels}" TIMEOUT 1200)
  orvane_wine_test(${name}.run)

  set(ORVANE_GTEST_NAME ${name})
  set(ORVANE_GTEST_LABELS "${labels}")
  set(ORVANE_GTEST_PREFIX ${prefix})
  set(ORVANE_GTEST_RESULT ${result})
  set(ORVANE_GTEST_FIXTURE ${ORVANE_WINE_FIXTURE})
  set(ORVANE_GTEST_SCRIPT ${ORVANE_WINE_DIR}/wine-gtest)
  configure_file(${ORVANE_WINE_DIR}/wine-gtest-tests.cmake.in
    ${ORVANE_WINE_GTEST_DIR}/${name}.tests.cmake.in @ONLY)
  file(GENERATE OUTPUT ${ORVANE_WINE_GTEST_DIR}/${name}.tests.cmake
    INPUT ${ORVANE_WINE_GTEST_DIR}/${name}.tests.cmake.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ORVANE_WINE_GTEST_DIR}/${name}.tests.cmake)
  set_property(GLOBAL APPEND PROPERTY ORVANE_WINE_GTEST_PROGRAMS ${name} $<TARGET_FILE:${name}>)
endfunction()

# Writes the discovery step that every program's tests file includes first; called once all
# programs are known.
function(orvane_write_wine_gtest_discovery)
  get_property(programs GLOBAL PROPERTY ORVANE_WINE_GTEST_PROGRAMS)
  set(content "# Lists the tests of every GoogleTest program whose file is newer than its list.\n")
  string(APPEND content "set(orvane_stale)\n")
  set(pairs ${programs})
  while(pairs)
    list(POP_FRONT pairs name exe)
    string(APPEND content
      "if(NOT EXISTS \"${ORVANE_WINE_GTEST_DIR}/${name}.list\" OR \"${exe}\" IS_NEWER_THAN \"${ORVANE_WINE_GTEST_DIR}/${name}.list\")\n"
      "  list(APPEND orvane_stale ${name} \"${exe}\")\n"
      "endif()\n")
  endwhile()
  string(APPEND content
    "if(orvane_stale)\n"
    "  execute_process(COMMAND \"${ORVANE_WINE_DIR}/wine-gtest\" list\n"
    "    \"${CMAKE_BINARY_DIR}/wineprefix\" \"${ORVANE_WINE_GTEST_DIR}\" \${orvane_stale}\n"
    "    TIMEOUT 900)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${ORVANE_WINE_GTEST_DIR}/discover.cmake CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvane_write_wine_gtest_discovery)

# Every fixture a test was wired to (orvane_wine_test) is a prefix's, once all folders are read.
function(orvane_check_wine_fixtures)
  get_property(declared GLOBAL PROPERTY ORVANE_WINE_FIXTURES)
  get_property(used GLOBAL PROPERTY ORVANE_WINE_USED_FIXTURES)
  foreach(fixture IN LISTS used)
    if(NOT fixture IN_LIST declared)
      message(FATAL_ERROR "orvane_wine_test: ${fixture} is no Wine prefix's fixture (orvane_wine_prefix)")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvane_check_wine_fixtures)
