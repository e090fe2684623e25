/* The start mark of a Windows program run by cmake/wine/wine-run.
 *
 * Linked into every program of ours that the tests start under Wine. When the environment
 * variable ORVANE_START_MARK names a file, a constructor creates that file before main or
 * wWinMain (and before any C++ static object of the program) runs; without the variable it
 * does nothing. wine-run reads the mark to tell a failed run of the program from Wine losing
 * the program before its first instruction: only a run that left no mark is started again.
 *
 * The variable's name appears in the image as plain text on purpose: wine-run looks for it
 * there to know whether a program leaves the mark at all.
 *
 * Plain C, the Win32 API only: nothing here may depend on a runtime that is not yet set up. */
#include <windows.h>

static const char kStartMarkVariable[] = "ORVANE_START_MARK";

__attribute__((constructor(101))) static void LeaveStartMark(void) {
  char path[MAX_PATH * 2];
  DWORD length = GetEnvironmentVariableA(kStartMarkVariable, path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    return;
  }
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
}
