# End-to-end tests of the runner: they run the assembled bundle under Wine with a scripted Dart
# side (tests/e2e_test.sh) and need a display (xvfb-run -a ctest ...).
#
# They run in a Wine prefix of their own, so that the registry values they change (LogPixels,
# AppsUseLightTheme) and the Wine virtual desktop of the DPI cases never reach other tests. The
# fixture runner_e2e_prefix creates that prefix once (it takes several seconds the first time)
# and keeps its Wine server up while the cases run (cmake/wine/OrvaneWine.cmake).
set(runner_e2e_prefix ${CMAKE_BINARY_DIR}/runner-wineprefix)
orvane_wine_prefix(runner_e2e_prefix ${runner_e2e_prefix})

# Sends window messages to the host from another process (fonts, close, session end), and ends
# its process as Windows does after a session end.
add_executable(runner_test_post_message tests/post_message.cpp)
target_link_options(runner_test_post_message PRIVATE -municode)
target_link_libraries(runner_test_post_message PRIVATE user32)
orvane_link_start_mark(runner_test_post_message)

# Starts the host with a standard output nobody reads (tests/unread_pipe.cpp).
add_executable(runner_test_unread_pipe tests/unread_pipe.cpp)
target_link_options(runner_test_unread_pipe PRIVATE -municode)
orvane_link_start_mark(runner_test_unread_pipe)

# The planted dwmapi.dll of the case planted_dwmapi (tests/dwmapi_probe.cpp), built as
# bin/probe/dwmapi.dll, away from every program of the build.
add_library(runner_test_dwmapi_probe SHARED tests/dwmapi_probe.cpp)
set_target_properties(runner_test_dwmapi_probe PROPERTIES
  PREFIX "" OUTPUT_NAME dwmapi RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/probe)

set(runner_e2e_env
  "ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR}"
  "ORVANE_E2E_PREFIX=${runner_e2e_prefix}"
  "ORVANE_PLUGIN_ORDER_FILE=${ORVANE_PLUGIN_ORDER_FILE}"
  "ORVANE_POST_MESSAGE_EXE=$<TARGET_FILE:runner_test_post_message>"
  "ORVANE_UNREAD_PIPE_EXE=$<TARGET_FILE:runner_test_unread_pipe>"
  "ORVANE_DWMAPI_PROBE_DLL=$<TARGET_FILE:runner_test_dwmapi_probe>"
  "ORVANE_HEARTBEAT_INSPECT_EXE=$<TARGET_FILE:heartbeat-inspect>")
set(runner_e2e_driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e_test.sh)

# runner_e2e_case(CASE [SERIAL] [RESOURCE_LOCK NAME] [TIMEOUT S]): one case of the driver as
# the test runner_e2e_<CASE>.
function(runner_e2e_case case)
  cmake_parse_arguments(ARG "SERIAL" "RESOURCE_LOCK;TIMEOUT" "" ${ARGN})
  add_test(NAME runner_e2e_${case}
    COMMAND bash ${runner_e2e_driver} ${case})
  set_tests_properties(runner_e2e_${case} PROPERTIES
    ENVIRONMENT "${runner_e2e_env}"
    LABELS "runner;gui;wine"
    TIMEOUT 180)
  orvane_wine_test(runner_e2e_${case} FIXTURE runner_e2e_prefix)
  if(ARG_SERIAL)
    set_tests_properties(runner_e2e_${case} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(runner_e2e_${case} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(runner_e2e_${case} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

runner_e2e_case(exit_after_close)
runner_e2e_case(exit_without_data)
runner_e2e_case(dart_arguments_none)
runner_e2e_case(dart_arguments_in_order)
runner_e2e_case(restart_registration)
runner_e2e_case(registrar_order)
runner_e2e_case(first_frame_shows_window)
runner_e2e_case(early_first_frame_shows_window)
runner_e2e_case(font_change_and_user_close)
runner_e2e_case(font_change_consumed_by_engine)
runner_e2e_case(core_round_trip)
runner_e2e_case(hostile_messages)
runner_e2e_case(planted_dwmapi SERIAL)  # sets the theme and puts it back
# WM_QUERYENDSESSION and WM_ENDSESSION: an installer's close, a cancelled end, a log-off's
# messages sent while the session is not ending.
foreach(session_end closeapp cancelled not_ending)
  runner_e2e_case(session_end_${session_end})
endforeach()
# These change the prefix's registry and put it back.
foreach(dpi 96 120 144 168)
  runner_e2e_case(window_at_dpi_${dpi} SERIAL)
endforeach()
foreach(theme dark light missing)
  runner_e2e_case(theme_${theme} SERIAL)
endforeach()

# Crash reports (tests/e2e_crash_cases.sh): they run in Wine prefixes of their own, since every
# start of the host in a prefix reports and marks the dump a crash left there, and a case of
# another kind starting between a crash and the next start would take that report. The cases
# of one prefix share its crash dump folder, so they run one at a time; two such prefixes,
# each with half the cases, run side by side.
set(runner_crash_env ${runner_e2e_env})
list(FILTER runner_crash_env EXCLUDE REGEX "^ORVANE_E2E_PREFIX=")
list(APPEND runner_crash_env
  "ORVANE_CRASH_INSPECT_EXE=$<TARGET_FILE:crash-inspect>"
  "ORVANE_CRASH_INSPECT_SYMBOLS_EXE=${CRASH_INSPECT_BUILD_MACHINE_EXE}"
  "ORVANE_SYMBOLS_DIR=${ORVANE_SYMBOLS_DIR}"
  "ORVANE_HEARTBEAT_SAMPLE=${PROJECT_SOURCE_DIR}/fuzz/corpus/heartbeat_file_fuzz/several_agents")

# runner_crash_cases(N CASE...): the prefix runner-crash-wineprefix-N (fixture
# runner_crash_prefix_N) and the cases runner_e2e_crash_<CASE> run in it, one at a time (the
# resource lock orvane_crash_folder_N).
function(runner_crash_cases n)
  set(prefix ${CMAKE_BINARY_DIR}/runner-crash-wineprefix-${n})
  orvane_wine_prefix(runner_crash_prefix_${n} ${prefix})
  foreach(crash IN LISTS ARGN)
    runner_e2e_case(crash_${crash} RESOURCE_LOCK orvane_crash_folder_${n} TIMEOUT 300)
    set_tests_properties(runner_e2e_crash_${crash} PROPERTIES
      ENVIRONMENT "${runner_crash_env};ORVANE_E2E_PREFIX=${prefix}")
    orvane_wine_test(runner_e2e_crash_${crash} FIXTURE runner_crash_prefix_${n})
  endforeach()
endfunction()
runner_crash_cases(1 access_violation_main stack_overflow_main illegal_instruction abort_main
  throw_main noexcept heap_locked_main loader_locked_main handler_killed_access_violation_main
  heap_locked_without_handler end_task_keeps_lines lines_before_error stdout_pipe_unread)
runner_crash_cases(2 access_violation_thread stack_overflow_thread divide_by_zero abort_thread
  throw_thread pure_call heap_locked_thread loader_locked_thread
  handler_killed_stack_overflow_thread dumps_kept lines_before_error_without_handler
  mid_dump_handler_killed handler_refuses_other_process)
set_tests_properties(runner_e2e_crash_dumps_kept PROPERTIES TIMEOUT 900)

# What the linker and the resource compiler put into the executable: subsystem, the one export,
# the load-time imports (the engine, the plugin libraries of the plugin list), manifest, icon and
# version block (the project version).
add_test(NAME runner_binary_contents
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_binary.sh ${CMAKE_OBJDUMP}
          ${CMAKE_RC_COMPILER} $<TARGET_FILE:orvanehub> ${PROJECT_VERSION}
          ${ORVANE_PLUGIN_IMPORTS_FILE} ${ORVANE_PRODUCT_FILE})
set_tests_properties(runner_binary_contents PROPERTIES LABELS "runner" TIMEOUT 60)
# Every PE file of the bundle: imports only the bundle's libraries and Windows' known DLLs;
# ASLR (with a relocation section), DEP and the stack protector built in.
add_test(NAME runner_bundle_pe_files
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_pe_files.sh ${CMAKE_OBJDUMP}
          ${ORVANE_BUNDLE_DIR})
set_tests_properties(runner_bundle_pe_files PROPERTIES LABELS "runner" TIMEOUT 300)
# The release's check for test hooks (tests/check_no_test_hooks.sh, run on the bundle of every
# build without them) sees each hook in this build's bundle, which has them.
add_test(NAME runner_bundle_test_hooks_seen
  COMMAND ${CMAKE_COMMAND} -E env NM=${CMAKE_NM}
          bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_no_test_hooks.sh --sees
          ${ORVANE_BUNDLE_DIR} ${ORVANE_SYMBOLS_DIR})
set_tests_properties(runner_bundle_test_hooks_seen PROPERTIES LABELS "runner" TIMEOUT 120)
