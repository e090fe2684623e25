# Unit tests of the runner's window and start-up utilities (GoogleTest, under Wine; the window
# tests need a display).

orvane_add_test(runner_utils_test
  SOURCES utils_test.cpp restart_registration_test.cpp
  LIBS runner_window
  LABELS runner)
orvane_add_test(runner_win32_window_test
  SOURCES win32_window_test.cpp tests/app_icon_for_testing.rc
  LIBS runner_window
  GUI LABELS runner)
# Beside flutter_windows.dll, which they import.
set_target_properties(runner_utils_test runner_win32_window_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${ORVANE_RUNTIME_DIR})
# The crash dump folder on planted files.
orvane_add_test(runner_crash_dump_folder_test
  SOURCES crash_dump_folder_test.cpp
  LIBS runner_crash_dumps
  LABELS runner)
