# Unit tests of the runner's window and start-up utilities (GoogleTest, under Wine; the window
# tests need a display).

orvane_add_test(runner_utils_test
  SOURCES utils_test.cpp restart_registration_test.cpp
  LIBS runner_window
  LABELS runner)
orvane_add_test(runner_win32_window_test
  SOURCES win32_window_test.cpp window_class_registration_test.cpp tests/app_icon_for_testing.rc
  LIBS runner_window
  GUI LABELS runner)
# Beside flutter_windows.dll, which they import.
set_target_properties(runner_utils_test runner_win32_window_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${ORVANE_RUNTIME_DIR})

# The session end's background work: heartbeat jobs stopped, the log written out.
orvane_add_test(runner_host_shutdown_test
  SOURCES host_shutdown_test.cpp host_shutdown.cpp
  LIBS runner_window cairn_app_testing cairn_heartbeat_testing
  LABELS runner)
set_target_properties(runner_host_shutdown_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${ORVANE_RUNTIME_DIR})

# The shipped program holds none of the heartbeat store's fault-injection test code; the
# heartbeat tests' program, which links it, shows that the check would see it.
if(TARGET heartbeat_test)
  add_test(NAME runner_binary_holds_no_test_code
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_no_test_code.sh
            $<TARGET_FILE:orvanehub> $<TARGET_FILE:heartbeat_test>)
  set_tests_properties(runner_binary_holds_no_test_code PROPERTIES LABELS "runner" TIMEOUT 60)
endif()
