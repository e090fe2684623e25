// orvanehub-crash-handler.exe: writes the host's crash dump from outside the crashed process.
//
// The host starts it once its first frame is shown (crash_reporter.cpp) and it waits for the
// host's crash signal. A crashed process may hold its heap's lock, the loader lock or the log
// lock, so nothing of the report is left to it: this process writes the dump of the host
// (MiniDumpWriteDump with the host's handle and its own exception pointers), writes the ERROR
// line naming the dump to the host's standard output and log file, and ends the host with the
// exception's code. It ends by itself when the host ends.
//
// Command line and shared block: crash_handoff.h. Exit code 0 after the host ended or was
// ended, 2 when started wrongly (the host then keeps its in-process fallback).

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "crash_dump_writer.h"
#include "crash_handoff.h"
#include "runner_trace.h"

namespace {

// Everything the handler holds of the host, duplicated into this process.
struct Host {
  HANDLE process = nullptr;
  DWORD id = 0;
  const CrashHandoff* handoff = nullptr;
  HANDLE crash_event = nullptr;
  HANDLE ready_event = nullptr;
  HANDLE standard_output = nullptr;
  std::wstring log_file;
};

HANDLE Duplicate(HANDLE host_process, uint64_t value) {
  if (value == 0) return nullptr;
  HANDLE handle = nullptr;
  if (!::DuplicateHandle(host_process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)),
                         ::GetCurrentProcess(), &handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return handle;
}

bool ParseNumber(const wchar_t* text, uint64_t* value) {
  if (text == nullptr || *text == L'\0') return false;
  wchar_t* end = nullptr;
  *value = std::wcstoull(text, &end, 10);
  return *end == L'\0';
}

bool OpenHost(int argc, wchar_t** argv, Host* host) {
  uint64_t id = 0, section_value = 0;
  if (argc != 3 || !ParseNumber(argv[1], &id) || !ParseNumber(argv[2], &section_value)) {
    return false;
  }
  host->id = static_cast<DWORD>(id);
  host->process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, host->id);
  if (host->process == nullptr) return false;
  HANDLE section = Duplicate(host->process, section_value);
  if (section == nullptr) return false;
  host->handoff = static_cast<const CrashHandoff*>(
      ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(CrashHandoff)));
  ::CloseHandle(section);
  if (host->handoff == nullptr || host->handoff->size != sizeof(CrashHandoff)) return false;
  host->crash_event = Duplicate(host->process, host->handoff->crash_event);
  host->ready_event = Duplicate(host->process, host->handoff->ready_event);
  host->standard_output = Duplicate(host->process, host->handoff->standard_output);
  const wchar_t* log_file = host->handoff->log_file;
  host->log_file.assign(log_file, wcsnlen(log_file, sizeof(host->handoff->log_file) / 2));
  return host->crash_event != nullptr && host->ready_event != nullptr;
}

// This executable's folder: the bundle's.
std::wstring OwnFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  const size_t separator = folder.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : folder.substr(0, separator);
}

void WriteAll(HANDLE file, const std::string& text) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Writes the crash line to the host's standard output and appends it to its log file, there in
// the log file's own form: "<UTC time> <thread id> ERROR: <message>", the crashing thread's id.
void WriteLine(const Host& host, const std::string& message) {
  WriteAll(host.standard_output, "ERROR: " + message + "\r\n");
  if (host.log_file.empty()) return;
  HANDLE log = ::CreateFileW(host.log_file.c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  char stamp[48];
  std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ %lu ",
                now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds, static_cast<unsigned long>(host.handoff->crash_thread_id));
  WriteAll(log, stamp + ("ERROR: " + message + "\n"));
  ::CloseHandle(log);
}

// How long the dump may take before the handler ends the host without it: well within the
// host's own wait for the handler, and the crash's ten seconds in all. Writing the dump
// suspends the host's threads, its waiting one included, so the host's own time limit cannot
// stand in for this one.
constexpr DWORD kDumpTimeLimitMs = 6000;

// Claimed by whichever ends the host first: the report, or the watchdog below.
volatile LONG g_host_ended = 0;
const Host* g_host = nullptr;

// Ends the host with the crash's code and this process, once.
[[noreturn]] void EndHost(const Host& host) {
  if (host.standard_output != nullptr) ::FlushFileBuffers(host.standard_output);
  ::TerminateProcess(host.process, host.handoff->crash_code);
  ::ExitProcess(0);
}

// The watchdog of the dump: when it is not written in time (a dump writer stuck on the crashed
// process), says so and ends the host without it.
DWORD WINAPI DumpWatchdog(void*) {
  ::Sleep(kDumpTimeLimitMs);
  if (::InterlockedCompareExchange(&g_host_ended, 1, 0) != 0) return 0;
  const CrashHandoff& handoff = *g_host->handoff;
  WriteLine(*g_host, CrashLogMessage(handoff.crash_code, handoff.crash_address,
                                     handoff.crash_thread_id, std::wstring(),
                                     "the crash dump was not written within " +
                                         std::to_string(kDumpTimeLimitMs / 1000) + " s"));
  AppendRunnerTraceForTesting("crash-handler report timed out");
  EndHost(*g_host);
  return 0;
}

[[noreturn]] void ReportCrash(const Host& host, const CrashDumpWriter& writer) {
  ::MemoryBarrier();  // the crash fields were written before the event was set
  AppendRunnerTraceForTesting("crash-handler signalled");
  g_host = &host;
  HANDLE watchdog = ::CreateThread(nullptr, 0, DumpWatchdog, nullptr, 0, nullptr);
  if (watchdog != nullptr) ::CloseHandle(watchdog);
  const CrashHandoff& handoff = *host.handoff;
  CrashToDump crash;
  crash.process = host.process;
  crash.process_id = host.id;
  crash.thread_id = handoff.crash_thread_id;
  crash.pointers = handoff.crash_exception_pointers;
  crash.client_pointers = true;
  std::string problem;
  const std::wstring dump = WriteCrashDump(writer, crash, &problem);
  if (::InterlockedCompareExchange(&g_host_ended, 1, 0) != 0) {
    for (;;) ::Sleep(INFINITE);  // the watchdog has reported and ends the host
  }
  WriteLine(host, CrashLogMessage(handoff.crash_code, handoff.crash_address,
                                  handoff.crash_thread_id, dump, problem));
  AppendRunnerTraceForTesting("crash-handler report " + (dump.empty() ? problem : "written"));
  EndHost(host);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  Host host;
  if (!OpenHost(__argc, __wargv, &host)) return 2;
  const CrashDumpWriter writer = PrepareCrashDumpWriter(host.process, OwnFolder());
  ::SetEvent(host.ready_event);
  AppendRunnerTraceForTesting("crash-handler ready pid " +
                              std::to_string(::GetCurrentProcessId()));
  HANDLE waits[] = {host.crash_event, host.process};
  if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
    ReportCrash(host, writer);
  }
  return 0;
}
