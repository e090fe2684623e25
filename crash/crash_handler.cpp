#include "crash/crash_handler.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "crash/bundle_folder.h"
#include "crash/crash_dump_writer.h"
#include "crash/crash_protocol.h"
#include "crash/owned_handle.h"
#include "logging/log_file.h"

namespace {

// What the handler needs of the host, and nothing more: waiting for its end, ending it,
// duplicating the handles the block names, checking its image, reading its memory (the dump,
// the log lines) and holding it in a job.
constexpr DWORD kHostRights = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_DUP_HANDLE |
                              PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION |
                              PROCESS_VM_READ | PROCESS_SET_QUOTA;

// How long the handler may spend writing the ERROR line to the host's standard output once the
// host has ended (a full pipe nobody reads blocks the write): the handler ends after it either
// way.
constexpr DWORD kOutputTimeLimitMs = 5000;

// Everything the handler holds of the host, duplicated into this process.
struct Host {
  OwnedHandle process;
  DWORD id = 0;
  OwnedView block;
  const CrashHandoff* handoff = nullptr;
  OwnedHandle crash_event;
  OwnedHandle ready_event;
  OwnedHandle standard_output;
  std::wstring log_file;
};

CrashHandlerHooks g_hooks;

void Trace(const std::string& line) {
  if (g_hooks.trace != nullptr) g_hooks.trace(line);
}

HANDLE Duplicate(HANDLE host_process, uint64_t value) {
  if (value == 0) return nullptr;
  HANDLE handle = nullptr;
  if (!::DuplicateHandle(host_process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)),
                         ::GetCurrentProcess(), &handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return handle;
}

// Narrows the DLL search to System32, before anything loads a library.
void SearchDllsInSystem32Only() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");
}

// True when `process` runs kHostFileName from this program's own folder.
bool IsOurHost(HANDLE process) {
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(process, 0, &image[0], &length)) return false;
  image.resize(length);
  const std::wstring expected = BundleFolder() + L"\\" + kHostFileName;
  return image.size() == expected.size() &&
         ::CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Opens the host the command line names. Returns a CrashHandlerExitCode other than
// kHandlerExitHostEnded when it cannot or must not serve it.
int OpenHost(const std::wstring& command_line, Host* host) {
  CrashHandlerArguments arguments;
  if (!ParseCommandLine(command_line, &arguments)) return kHandlerExitStartedWrongly;
  host->id = arguments.host_process_id;
  host->process.Reset(::OpenProcess(kHostRights, FALSE, host->id));
  if (!host->process.Valid() || !IsOurHost(host->process.Get())) return kHandlerExitNotOurHost;
  const OwnedHandle section(Duplicate(host->process.Get(), arguments.section_handle));
  if (!section.Valid()) return kHandlerExitStartedWrongly;
  host->block = OwnedView(::MapViewOfFile(section.Get(), FILE_MAP_READ, 0, 0, sizeof(CrashHandoff)));
  host->handoff = static_cast<const CrashHandoff*>(host->block.Get());
  if (host->handoff == nullptr || host->handoff->size != sizeof(CrashHandoff)) {
    return kHandlerExitStartedWrongly;
  }
  host->crash_event.Reset(Duplicate(host->process.Get(), host->handoff->crash_event));
  host->ready_event.Reset(Duplicate(host->process.Get(), host->handoff->ready_event));
  host->standard_output.Reset(Duplicate(host->process.Get(), host->handoff->standard_output));
  const char16_t* log_file = host->handoff->log_file;
  size_t length = 0;
  while (length + 1 < sizeof(host->handoff->log_file) / 2 && log_file[length] != u'\0') ++length;
  host->log_file = WideOf(std::u16string(log_file, length));
  if (!host->crash_event.Valid() || !host->ready_event.Valid()) return kHandlerExitStartedWrongly;
  return kHandlerExitHostEnded;
}

bool ReadHost(const Host& host, uint64_t address, void* out, size_t size) {
  SIZE_T read = 0;
  return address != 0 &&
         ::ReadProcessMemory(host.process.Get(), reinterpret_cast<const void*>(address), out,
                             size, &read) &&
         read == size;
}

// The host's log lines not yet in its file, read from its memory while it still runs (its
// other threads may still log): the bytes, and the file's length they follow. Empty when
// there are none or they cannot be read consistently.
struct UnwrittenLines {
  std::string bytes;
  uint64_t after = 0;
};
UnwrittenLines ReadUnwrittenLines(const Host& host) {
  const CrashHandoff& handoff = *host.handoff;
  UnwrittenLines lines;
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint64_t written_before = 0, written_after = 0, buffered = 0;
    if (!ReadHost(host, handoff.log_written, &written_before, sizeof(written_before)) ||
        !ReadHost(host, handoff.log_buffered, &buffered, sizeof(buffered)) ||
        buffered > handoff.log_buffer_capacity) {
      return UnwrittenLines();
    }
    lines.bytes.resize(static_cast<size_t>(buffered));
    if (buffered != 0 && !ReadHost(host, handoff.log_buffer, &lines.bytes[0], lines.bytes.size())) {
      return UnwrittenLines();
    }
    // The buffer only grows between two writes: unchanged `written` means a consistent copy.
    if (ReadHost(host, handoff.log_written, &written_after, sizeof(written_after)) &&
        written_after == written_before) {
      lines.after = written_before;
      return lines;
    }
  }
  return UnwrittenLines();
}

void WriteAll(HANDLE file, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Appends the host's unwritten lines, unless its file has grown past them meanwhile (written
// out by the host before it ended), and then the crash line in the log file's form.
void AppendToLogFile(const Host& host, const UnwrittenLines& lines, const std::string& message) {
  if (host.log_file.empty()) return;
  const OwnedHandle log(::CreateFileW(host.log_file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log.Valid()) return;
  LARGE_INTEGER size = {};
  if (!lines.bytes.empty() && ::GetFileSizeEx(log.Get(), &size) &&
      static_cast<uint64_t>(size.QuadPart) == lines.after) {
    WriteAll(log.Get(), lines.bytes);
  }
  WriteAll(log.Get(), cairn::FormatLogFileLine(cairn::kLogLevelError,
                                               host.handoff->crash_thread_id, message.c_str()));
}

DWORD WINAPI WriteOutput(void* parameter) {
  const auto* output = static_cast<const std::pair<HANDLE, std::string>*>(parameter);
  DWORD written = 0;
  if (!::WriteFile(output->first, output->second.data(),
                   static_cast<DWORD>(output->second.size()), &written, nullptr)) {
    return ::GetLastError();
  }
  return 0;
}

// Claimed by whichever reports first: the report, or the watchdog below.
volatile LONG g_reported = 0;
const Host* g_host = nullptr;

// Writes the ERROR line to the host's standard output: never flushed, and given
// kOutputTimeLimitMs only, from a thread of its own (nobody may be reading a pipe).
void WriteOutputLine(const Host& host, const std::string& message) {
  const std::pair<HANDLE, std::string> output(host.standard_output.Get(),
                                              "ERROR: " + message + "\r\n");
  const OwnedHandle writer(::CreateThread(nullptr, 0, WriteOutput,
                                          const_cast<std::pair<HANDLE, std::string>*>(&output),
                                          0, nullptr));
  DWORD result = WAIT_FAILED;
  if (writer.Valid()) result = ::WaitForSingleObject(writer.Get(), kOutputTimeLimitMs);
  DWORD error = 0;
  if (result == WAIT_OBJECT_0) ::GetExitCodeThread(writer.Get(), &error);
  Trace(result != WAIT_OBJECT_0 ? "crash-handler output given up"
                                : "crash-handler output " + std::to_string(error));
}

// Reads the host's unwritten lines, ends the host with the crash's code, then writes the lines
// and ends this process. Once. The one exception to "end first, write after": a standard
// output that is a disk file, whose write cannot wait on a reader, gets its line before the
// host ends (Wine loses a write to such a file made after its process ended).
[[noreturn]] void FinishReport(const Host& host, const std::wstring& dump,
                               const std::string& problem) {
  const CrashHandoff& handoff = *host.handoff;
  const std::string message = CrashLogMessage(handoff.crash_code, handoff.crash_address,
                                              handoff.crash_thread_id, dump, problem);
  const bool output_is_file = host.standard_output.Valid() &&
                              ::GetFileType(host.standard_output.Get()) == FILE_TYPE_DISK;
  if (output_is_file) WriteOutputLine(host, message);
  const UnwrittenLines lines = ReadUnwrittenLines(host);
  // Still running here unless the host gave up waiting (the handler took past its budget).
  const bool host_ran = ::WaitForSingleObject(host.process.Get(), 0) == WAIT_TIMEOUT;
  ::TerminateProcess(host.process.Get(), handoff.crash_code);
  ::WaitForSingleObject(host.process.Get(), kCrashTimeBudget.handler_ends_host_ms);
  Trace(host_ran ? "crash-handler ended the host" : "crash-handler found the host ended");
  AppendToLogFile(host, lines, message);
  Trace("crash-handler report " + (dump.empty() ? problem : "written"));
  if (host.standard_output.Valid() && !output_is_file) WriteOutputLine(host, message);
  Trace("crash-handler done");
  ::ExitProcess(kHandlerExitHostEnded);
}

// The watchdog of the dump: when it is not written in time (a dump writer stuck on the crashed
// process), reports without it.
DWORD WINAPI DumpWatchdog(void*) {
  ::Sleep(kDumpTimeLimitMs);
  if (::InterlockedCompareExchange(&g_reported, 1, 0) != 0) return 0;
  Trace("crash-handler report timed out");
  FinishReport(*g_host, std::wstring(),
               "the crash dump was not written within " +
                   std::to_string(kDumpTimeLimitMs / 1000) + " s");
}

// Puts the host in a job that ends it when this process ends without ending it first (killed
// or crashed mid-dump, the host's threads suspended). The job's handle stays open until this
// process ends. Without a job (the system refused), the dump goes on all the same.
void HoldHostInJob(const Host& host) {
  OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job.Valid() ||
      !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)) ||
      !::AssignProcessToJobObject(job.Get(), host.process.Get())) {
    Trace("crash-handler job refused " + std::to_string(::GetLastError()));
    return;
  }
  job.Release();  // closed by the system when this process ends, which ends the host too
}

[[noreturn]] void ReportCrash(const Host& host, const CrashDumpWriter& writer) {
  ::MemoryBarrier();  // the crash fields were written before the event was set
  Trace("crash-handler signalled");
  HoldHostInJob(host);
  g_host = &host;
  const OwnedHandle watchdog(::CreateThread(nullptr, 0, DumpWatchdog, nullptr, 0, nullptr));
  const CrashHandoff& handoff = *host.handoff;
  CrashToDump crash;
  crash.process = host.process.Get();
  crash.process_id = host.id;
  crash.thread_id = handoff.crash_thread_id;
  crash.pointers = handoff.crash_exception_pointers;
  crash.client_pointers = true;
  std::string problem;
  const std::wstring dump = WriteCrashDump(writer, crash, &problem);
  if (::InterlockedCompareExchange(&g_reported, 1, 0) != 0) {
    for (;;) ::Sleep(INFINITE);  // the watchdog reports and ends the host
  }
  FinishReport(host, dump, problem);
}

}  // namespace

int RunCrashHandler(const std::wstring& command_line, const CrashHandlerHooks& hooks) {
  SearchDllsInSystem32Only();
  ::SetCurrentDirectoryW(BundleFolder().c_str());
  g_hooks = hooks;
  static Host host;
  const int refused = OpenHost(command_line, &host);
  if (refused != kHandlerExitHostEnded) {
    Trace("crash-handler refused " + std::to_string(refused));
    return refused;
  }
  CrashDumpWriter writer = PrepareCrashDumpWriter(host.process.Get(), BundleFolder());
  writer.dump_started = hooks.dump_started;
  ::SetEvent(host.ready_event.Get());
  Trace("crash-handler ready pid " + std::to_string(::GetCurrentProcessId()));
  HANDLE waits[] = {host.crash_event.Get(), host.process.Get()};
  if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
    ReportCrash(host, writer);
  }
  return kHandlerExitHostEnded;
}
