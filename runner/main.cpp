#include <flutter/dart_project.h>
#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "crash/crash_reporter.h"
#include "dll_search.h"
#include "flutter_window.h"
#include "logging/log_file.h"
#include "platform/product_identity.h"
#include "restart_registration.h"
#include "runner_trace.h"
#include "utils.h"

// The host's entry point. The parameters are unused: the command line is read again from the
// system, the module handle is fetched where it is needed, and the window is shown in its
// normal state once the first frame is ready, whatever the show command says.
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                      int show_command) {
  // Before anything may load a library: only the program's folder and System32 are searched.
  RestrictDllSearchToProgramAndSystemFolders();
  AppendRunnerTimeForTesting("entry");
  InstallCrashReporter();
  // Started from a terminal: write to its console. Under a debugger without one: open one.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    CreateDebugConsole();
  }
  // This run's log file, before the first line worth keeping (a failure is logged; the host
  // runs on without the file).
  cairn::StartLogFile();
  ReportPreviousCrash();

  AppendRunnerTimeForTesting("wwinmain");

  // Plugins may use COM on the main thread. A failure is tolerated.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  AppendRunnerTimeForTesting("com-initialized");

  // Destroyed in reverse order: the window first, then the arguments, then the project.
  flutter::DartProject project(L"data");
  std::vector<std::string> command_line_arguments = CollectDartArguments();
  project.set_dart_entrypoint_arguments(std::move(command_line_arguments));

  FlutterWindow window(project);
  Win32Window::Point origin(10, 10);
  Win32Window::Size size(1280, 720);
  if (!window.CreateNativeWindow(product::kDisplayName, origin, size)) {
    return EXIT_FAILURE;
  }
  window.SetQuitOnDestroy(true);
  RegisterForRestartAfterUpdate();

  ::MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  AppendRunnerTraceForTesting("message-loop ended");

  ::CoUninitialize();
  return EXIT_SUCCESS;
}
