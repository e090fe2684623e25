/*
 * Sets up crash reporting in the host and passes requests to the fallback thread.
 * InstallCrashReporter must run first, since StartCrashHandler only sets an event that it created,
 * and the thread does the slow work. ReportPreviousCrash uses none of that state, only the dump
 * folder.
 */
#include "crash/crash_reporter.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "crash/bundle_folder.h"
#include "crash/crash_dump_folder.h"
#include "crash/crash_fallback.h"
#include "crash/crash_filters.h"
#include "crash/crash_reporter_state.h"
#include "logging/log.h"

CrashReporterState g_crash_reporter;

void InstallCrashReporter() {
  CrashReporterState& state = g_crash_reporter;
  // Manual-reset and initially unsignalled: once set, the event stays set, so a signal sent before
  // the thread waits is not lost.
  state.fallback_crash_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.start_handler_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state.fallback_crash_event != nullptr && state.start_handler_event != nullptr) {
    DWORD thread_id = 0;
    state.fallback_thread =
        ::CreateThread(nullptr, 0, RunCrashFallbackThread, nullptr, 0, &thread_id);
    if (state.fallback_thread != nullptr) state.fallback_thread_id = thread_id;
  }
  // Comes last, so a crash caught by the filters finds the events and thread already recorded.
  // Runs even when creating those failed.
  InstallCrashFilters();
}

void StartCrashHandler() {
  if (g_crash_reporter.start_handler_event != nullptr) {
    ::SetEvent(g_crash_reporter.start_handler_event);
  }
}

void ReportPreviousCrash() {
  const std::wstring folder = CrashDumpFolder();
  if (folder.empty()) return;
  int earlier_unreported = 0;
  const std::wstring dump = TakeUnreportedCrashDump(folder, &earlier_unreported);
  if (dump.empty()) return;
  const std::string path = Utf8Of(dump);
  if (earlier_unreported == 0) {
    cairn::LogWarning("the previous run ended in a crash; crash dump: %s", path.c_str());
  } else {
    cairn::LogWarning(
        "the previous run ended in a crash; crash dump: %s (%d earlier unreported crash dumps "
        "beside it)",
        path.c_str(), earlier_unreported);
  }
  std::fflush(stdout);
}
