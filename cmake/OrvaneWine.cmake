# The Wine server of each Wine prefix the windows tests use, as CTest fixtures.
#
# Wine programs of a prefix must never meet its server while it ends (cmake/wine-server says
# why), so each prefix gets one server for the whole test run: the test <FIXTURE>_start
# (FIXTURES_SETUP <FIXTURE>) starts it, the test <FIXTURE>_stop (FIXTURES_CLEANUP <FIXTURE>)
# stops it once every test requiring the fixture has ended and waits until it is gone, so no
# server outlives the run. `ctest -R <test>` runs the fixture of the selected tests as well.
#
# How a test is wired:
# - A GoogleTest program of orvane_add_test, or any test whose command is a target of the build
#   (run through the emulator in ${CMAKE_BINARY_DIR}/wineprefix): FIXTURES_REQUIRED
#   ${ORVANE_WINE_FIXTURE}. orvane_add_test does this itself.
# - A test driver with a prefix of its own (calling cmake/wine-run PREFIX ...): declare the
#   prefix once with orvane_wine_prefix(<FIXTURE> <PREFIX>) and give each of its tests, setup
#   tests included, FIXTURES_REQUIRED <FIXTURE>.

# orvane_wine_prefix(FIXTURE PREFIX): the fixture FIXTURE, the server of the Wine prefix PREFIX.
function(orvane_wine_prefix fixture prefix)
  set(server ${PROJECT_SOURCE_DIR}/cmake/wine-server)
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

# How cmake/wine-run treats a program Wine could not start (no Wine needed).
add_test(NAME wine_run_start_retry COMMAND ${PROJECT_SOURCE_DIR}/cmake/tests/wine_run_test.sh)
set_tests_properties(wine_run_start_retry PROPERTIES LABELS tools TIMEOUT 60)
