# Build tests of the plugin list (tests/plugin_list_test.sh): each configures a scratch build of
# the project from an edited copy of the list; `added` and `removed` also build its bundle and
# run its host under Wine (they need a display: xvfb-run -a ctest -L plugin_list), `real_engine`
# builds everything. Select them with the label plugin_list.
#
# The cases share one scratch tree beside this build tree (<build>-plugin-list): each case's
# build directory is <tree>/<case>, at the same depth below the top of the tree as this build,
# so the compiler cache, which hashes paths relative to the top, serves their compiles; its
# list, logs and folders are in <tree>/<case>.files. The scratch builds are made with the same
# generator, toolchain, build type and compiler launchers.
set(plugin_list_configure_args -G "${CMAKE_GENERATOR}"
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
list(JOIN plugin_list_configure_args "|" plugin_list_configure_args)
set(plugin_list_env
  "ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "ORVANE_SCRATCH_TREE=${CMAKE_BINARY_DIR}-plugin-list"
  "ORVANE_CONFIGURE_ARGS=${plugin_list_configure_args}"
  "ORVANE_OBJDUMP=${CMAKE_OBJDUMP}"
  "ORVANE_WINDRES=${CMAKE_RC_COMPILER}"
  "ORVANE_VERSION=${PROJECT_VERSION}"
  "ORVANE_E2E_PREFIX=${CMAKE_BINARY_DIR}/runner-wineprefix"
  "ORVANE_ENGINE_DLL=$<TARGET_FILE:flutter_windows>"
  "ORVANE_ENGINE_IMPORT_LIBRARY=$<TARGET_LINKER_FILE:flutter_windows>")
foreach(case added removed bridge_moved real_engine)
  add_test(NAME plugin_list_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin_list_test.sh ${case})
  set_tests_properties(plugin_list_${case} PROPERTIES
    ENVIRONMENT "${plugin_list_env}"
    LABELS "plugin_list;build"
    TIMEOUT 1200)
endforeach()
# The host runs in the end-to-end tests' Wine prefix (runner/tests/e2e_tests.cmake); every
# scratch build runs its build-time check there (real_engine runs no host: no display).
set_tests_properties(plugin_list_added plugin_list_removed PROPERTIES
  LABELS "plugin_list;build;wine;gui")
orvane_wine_test(plugin_list_added plugin_list_removed plugin_list_real_engine
  FIXTURE runner_e2e_prefix)
