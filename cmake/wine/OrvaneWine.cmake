# The Wine server of each Wine prefix the windows tests use, as CTest fixtures.
#
# Wine programs of a prefix must never meet its server while it ends (wine-server says
# why), so each prefix gets one server for the whole test run: the test <FIXTURE>_start
# (FIXTURES_SETUP <FIXTURE>) starts it, the test <FIXTURE>_stop (FIXTURES_CLEANUP <FIXTURE>)
# stops it once every test requiring the fixture has ended and waits until it is gone, so no
# server outlives the run. `ctest -R <test>` runs the fixture of the selected tests as well.
#
# How a test is wired:
# - A GoogleTest program of orvane_add_test, or any test whose command is a target of the build
#   (run through the emulator in ${CMAKE_BINARY_DIR}/wineprefix): FIXTURES_REQUIRED
#   ${ORVANE_WINE_FIXTURE}. orvane_add_test does this itself.
# - A test driver with a prefix of its own (calling wine-run PREFIX ...): declare the
#   prefix once with orvane_wine_prefix(<FIXTURE> <PREFIX>) and give each of its tests, setup
#   tests included, FIXTURES_REQUIRED <FIXTURE>.

# The folder of the harness: its scripts, the start mark and their tests.
set(ORVANE_WINE_DIR ${CMAKE_CURRENT_LIST_DIR})

# orvane_wine_prefix(FIXTURE PREFIX): the fixture FIXTURE, the server of the Wine prefix PREFIX.
function(orvane_wine_prefix fixture prefix)
  set(server ${ORVANE_WINE_DIR}/wine-server)
  add_test(NAME ${fixture}_start COMMAND ${server} start ${prefix})
  set_tests_properties(${fixture}_start PROPERTIES
    FIXTURES_SETUP ${fixture} LABELS wine TIMEOUT 300)
  add_test(NAME ${fixture}_stop COMMAND ${server} stop ${prefix})
  set_tests_properties(${fixture}_stop PROPERTIES
    FIXTURES_CLEANUP ${fixture} LABELS wine TIMEOUT 120)
endfunction()

# The prefix of the cross-compiling emulator (cmake/mingw-w64-x86_64.cmake).
set(ORVANE_WINE_FIXTURE wine_prefix)
orvane_wine_prefix(${ORVANE_WINE_FIXTURE} ${CMAKE_BINARY_DIR}/wineprefix)

# How wine-run treats a program Wine could not start (no Wine needed).
add_test(NAME wine_run_start_retry COMMAND ${ORVANE_WINE_DIR}/tests/wine_run_test.sh)
set_tests_properties(wine_run_start_retry PROPERTIES LABELS tools TIMEOUT 60)
# How wine-gtest reports each test of a program run once (no Wine needed).
add_test(NAME wine_gtest_verdicts COMMAND ${ORVANE_WINE_DIR}/tests/wine_gtest_test.sh)
set_tests_properties(wine_gtest_verdicts PROPERTIES LABELS tools TIMEOUT 60)

# The start mark (start-mark/wine_start_mark.c): linked into every program of ours that the
# tests start under Wine, so wine-run can tell a failed run from a program Wine never ran.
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
  set_tests_properties(${name}.run PROPERTIES
    LABELS "${labels}" FIXTURES_REQUIRED ${ORVANE_WINE_FIXTURE} TIMEOUT 1200)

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
