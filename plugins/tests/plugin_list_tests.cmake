# Build tests of the plugin list (tests/plugin_list_test.sh): each configures a scratch build of
# the project from an edited copy of the list; `added` and `removed` also build its bundle and
# run its host under Wine (they need a display: xvfb-run -a ctest -L plugin_list). Select them
# with the label plugin_list.
#
# The scratch builds sit beside this build tree, at the same depth below the top of the tree, so
# the compiler cache, which hashes paths relative to the top, serves their compiles from this
# build's; they are made with the same generator, toolchain, build type and compiler launchers.
get_filename_component(plugin_list_scratch_parent ${CMAKE_BINARY_DIR} DIRECTORY)
get_filename_component(plugin_list_scratch_name ${CMAKE_BINARY_DIR} NAME)
set(plugin_list_configure_args -G "${CMAKE_GENERATOR}"
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
list(JOIN plugin_list_configure_args "|" plugin_list_configure_args)
set(plugin_list_env
  "ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "ORVANE_SCRATCH_PARENT=${plugin_list_scratch_parent}"
  "ORVANE_SCRATCH_NAME=${plugin_list_scratch_name}-plugin-list"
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
# The host runs in the end-to-end tests' Wine prefix (runner/tests/e2e_tests.cmake).
set_tests_properties(plugin_list_added plugin_list_removed PROPERTIES
  LABELS "plugin_list;build;wine;gui")
orvane_wine_test(plugin_list_added plugin_list_removed FIXTURE runner_e2e_prefix)
