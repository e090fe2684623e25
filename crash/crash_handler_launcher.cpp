/*
 * Starts the crash handler process on the fallback thread and makes it reachable for a crashing
 * thread. A shared block and two events are created and the block is filled before the process
 * starts; the command line carries the block's handle value, and the handler duplicates what it
 * needs out of this process. Once it signals ready, the results go into g_crash_reporter with
 * handler_ready set last. An earlier return leaves that flag alone, so HandOver turns to the
 * fallback thread.
 */
#include "crash/crash_handler_launcher.h"

#include <windows.h>

#include <string>

#include "crash/bundle_folder.h"
#include "crash/crash_protocol.h"
#include "crash/crash_reporter_state.h"
#include "crash/owned_handle.h"
#include "logging/log.h"
#include "logging/log_file.h"
#include "platform/text_conversion.h"

namespace {

void WarnNoHandler(const char* why, DWORD error) {
  cairn::LogWarning("the crash handler %s (error 0x%08lX); crashes are written from inside the "
                    "host",
                    why, static_cast<unsigned long>(error));
}

// Fills in everything of the block the handler reads at its start.
void FillHandoff(CrashHandoff* handoff, HANDLE crash_event, HANDLE ready_event) {
  *handoff = CrashHandoff();
  // Handle values mean something in this process only; the handler passes them to DuplicateHandle,
  // so none has to be inheritable.
  handoff->crash_event = reinterpret_cast<uintptr_t>(crash_event);
  handoff->ready_event = reinterpret_cast<uintptr_t>(ready_event);
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A null handle, from a host without standard output, is stored as 0, which the handler's
  // Duplicate turns into no output at all.
  if (output != INVALID_HANDLE_VALUE) handoff->standard_output = reinterpret_cast<uintptr_t>(output);
  const std::u16string log_file = cairn::Utf8ToNative(cairn::ActiveLogFilePath());
  // One element stays free for the terminating zero, which copy does not write: an array of 260
  // would take a path of up to 259.
  const size_t capacity = sizeof(handoff->log_file) / sizeof(handoff->log_file[0]) - 1;
  if (log_file.empty() || log_file.size() > capacity) return;  // no file, or none it could name
  log_file.copy(handoff->log_file, log_file.size());
  const cairn::LogFileBufferLocation buffer = cairn::LogFileBufferForCrashHandler();
  // Addresses for ReadProcessMemory, not copies: the handler reads the buffer and both counters at
  // the crash, so they must stay in place until then.
  handoff->log_buffer = reinterpret_cast<uintptr_t>(buffer.buffer);
  handoff->log_buffer_capacity = buffer.capacity;
  handoff->log_buffered = reinterpret_cast<uintptr_t>(buffer.buffered);
  handoff->log_written = reinterpret_cast<uintptr_t>(buffer.written);
}

}  // namespace

void LaunchCrashHandler() {
  OwnedHandle section(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           sizeof(CrashHandoff), nullptr));
  OwnedView view(section.Valid() ? ::MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0,
                                                   sizeof(CrashHandoff))
                                 : nullptr);
  OwnedHandle crash_event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  OwnedHandle ready_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (view.Get() == nullptr || !crash_event.Valid() || !ready_event.Valid()) {
    WarnNoHandler("cannot be prepared", ::GetLastError());
    return;
  }
  auto* handoff = static_cast<CrashHandoff*>(view.Get());
  FillHandoff(handoff, crash_event.Get(), ready_event.Get());

  const std::wstring program = BundleFolder() + L"\\" + kCrashHandlerFileName;
  CrashHandlerArguments arguments;
  arguments.protocol_version = kCrashProtocolVersion;
  arguments.host_process_id = ::GetCurrentProcessId();
  // The section must stay open here until the handler has duplicated it, which the wait for
  // ready_event ensures.
  arguments.section_handle = reinterpret_cast<uintptr_t>(section.Get());
  // Kept in a non-const string because CreateProcessW may modify the command line it is given.
  std::wstring command_line = BuildCommandLine(program, arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  // The handler runs in the bundle's folder, never in the host's working directory.
  if (!::CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, BundleFolder().c_str(), &startup, &started)) {
    const DWORD error = ::GetLastError();
    cairn::LogWarning("the crash handler %s cannot be started (error 0x%08lX); crashes are "
                      "written from inside the host",
                      Utf8Of(program).c_str(), static_cast<unsigned long>(error));
    return;
  }
  const OwnedHandle thread(started.hThread);
  OwnedHandle process(started.hProcess);
  // A crash meanwhile is written in-process: this thread returns to write it.
  HANDLE waits[] = {ready_event.Get(), process.Get(), g_crash_reporter.fallback_crash_event};
  // When several are signalled the lowest index wins, so a handler that is ready is published even
  // if a crash arrives with it.
  const DWORD waited = ::WaitForMultipleObjects(3, waits, FALSE, kHandlerStartTimeLimitMs);
  if (waited != WAIT_OBJECT_0) {
    if (waited == WAIT_OBJECT_0 + 1) {
      DWORD exit_code = 0;
      ::GetExitCodeProcess(process.Get(), &exit_code);
      cairn::LogWarning("the crash handler ended at its start with exit code %lu; crashes are "
                        "written from inside the host",
                        static_cast<unsigned long>(exit_code));
    } else if (waited != WAIT_OBJECT_0 + 2) {
      // A crash, index 2, logs nothing: the crashing thread may hold the log lock.
      cairn::LogWarning(
          "the crash handler did not start; crashes are written from inside the host");
    }
    ::TerminateProcess(process.Get(), 1);
    return;
  }
  // Published for the rest of the process's life: never closed, the view never unmapped. The
  // section's handle goes: the handler holds its own, and the view keeps the block.
  g_crash_reporter.handoff = static_cast<CrashHandoff*>(view.Release());
  g_crash_reporter.handler_crash_event = crash_event.Release();
  g_crash_reporter.handler_process = process.Release();
  ::InterlockedExchange(&g_crash_reporter.handler_ready, 1);
}
