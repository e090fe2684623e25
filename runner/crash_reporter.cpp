#include "crash_reporter.h"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "crash_dump_folder.h"
#include "logging/log.h"
#include "utils.h"
#include "version.h"

namespace {

// What a dump holds: the exception, every thread with its stack and context, the module list
// (loaded and unloaded) and the modules' data segments (global variables). Never the heap.
constexpr MINIDUMP_TYPE kDumpType = static_cast<MINIDUMP_TYPE>(
    MiniDumpNormal | MiniDumpWithDataSegs | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);

// The GCC runtime's structured exceptions (a throw, and the two it raises while unwinding):
// their codes, masked so, equal kGccThrowCode ("GCC ").
constexpr DWORD kGccExceptionMask = 0x20FFFFFF;
constexpr DWORD kGccThrowCode = 0x20474343;

// The crash being reported. Written once, by the thread that claimed the report, before it
// sets g_crash_event; read by the writer thread after the event.
struct CrashRequest {
  EXCEPTION_POINTERS* pointers = nullptr;
  DWORD thread_id = 0;
};
CrashRequest g_request;

// 0 until a thread claims the report; later crashes wait for the first one's report.
volatile LONG g_report_claimed = 0;

// Set by the crashing thread once g_request holds its crash. Constant after installation.
HANDLE g_crash_event = nullptr;
// The writer thread's id, or 0 when it could not be started. Constant after installation.
DWORD g_writer_thread_id = 0;

std::string HexError(DWORD error) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(error));
  return text;
}

// The dump writer of the system's dbghelp.dll.
struct DumpWriter {
  decltype(&::MiniDumpWriteDump) write_dump = nullptr;
  decltype(&::SymInitializeW) initialize = nullptr;
  decltype(&::SymSetOptions) set_options = nullptr;
};

// Loads dbghelp.dll. Called by the writer thread before any crash (never at the crash: the
// crashing thread may hold the loader lock). `write_dump` stays null when it cannot be loaded.
DumpWriter LoadDumpWriter() {
  DumpWriter writer;
  HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dbghelp == nullptr) return writer;
  auto find = [dbghelp](const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(dbghelp, name));
  };
  writer.write_dump = reinterpret_cast<decltype(writer.write_dump)>(find("MiniDumpWriteDump"));
  writer.initialize = reinterpret_cast<decltype(writer.initialize)>(find("SymInitializeW"));
  writer.set_options = reinterpret_cast<decltype(writer.set_options)>(find("SymSetOptions"));
  return writer;
}

// Writes the dump of the crash in g_request into `folder` with `write_dump`. On success returns
// its path; on failure returns empty and stores why in `*problem`.
std::wstring WriteDump(const std::wstring& folder, const DumpWriter& writer, std::string* problem) {
  if (writer.write_dump == nullptr) {
    *problem = "dbghelp.dll cannot be loaded";
    return L"";
  }
  if (folder.empty()) {
    *problem = "the local application data folder is unknown";
    return L"";
  }
  if (!CreateCrashDumpFolder(folder)) {
    *problem = "cannot create the folder " + Utf16ToUtf8(folder.c_str());
    return L"";
  }
  const std::wstring name = CrashDumpFileName(ORVANE_VERSION_TEXT, ::GetCurrentProcessId());
  const std::wstring path = folder + L"\\" + name;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = "cannot create " + Utf16ToUtf8(path.c_str()) + " (error " +
               HexError(::GetLastError()) + ")";
    return L"";
  }
  // A dump needs no symbols. Some dump writers load every module's symbols unless the process
  // was set up for symbols already (Wine's takes about a minute so); deferred loading keeps
  // them unread.
  if (writer.set_options != nullptr && writer.initialize != nullptr) {
    writer.set_options(SYMOPT_DEFERRED_LOADS);
    writer.initialize(::GetCurrentProcess(), nullptr, FALSE);
  }
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = g_request.thread_id;
  exception.ExceptionPointers = g_request.pointers;
  exception.ClientPointers = FALSE;  // the pointers are this process's own
  const BOOL written = writer.write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file,
                                         kDumpType, &exception, nullptr, nullptr);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(path.c_str());
    *problem = "writing " + Utf16ToUtf8(path.c_str()) + " failed (error " + HexError(error) + ")";
    return L"";
  }
  PruneCrashDumps(folder, name);
  return path;
}

// How long the report waits for its log line.
constexpr DWORD kLogTimeoutMs = 5000;

DWORD WINAPI LogErrorLine(void* line) {
  cairn::LogError("%s", static_cast<const char*>(line));
  std::fflush(stdout);
  return 0;
}

// Writes the dump and the log line for the crash in g_request, then ends the process with the
// exception's code.
[[noreturn]] void WriteReportAndExit(const std::wstring& folder, const DumpWriter& writer) {
  const EXCEPTION_RECORD* record = g_request.pointers->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  std::string problem;
  const std::wstring dump = WriteDump(folder, writer, &problem);
  char line[1024];
  std::snprintf(line, sizeof(line), "the host crashed: exception 0x%08lX at %p on thread %lu; %s%s",
                static_cast<unsigned long>(code), record->ExceptionAddress,
                static_cast<unsigned long>(g_request.thread_id),
                dump.empty() ? "no crash dump: " : "crash dump: ",
                dump.empty() ? problem.c_str() : Utf16ToUtf8(dump.c_str()).c_str());
  // The crashed thread may hold the log lock: the line is written from a thread of its own,
  // given a few seconds, so the process ends with the code either way.
  HANDLE logger = ::CreateThread(nullptr, 0, LogErrorLine, line, 0, nullptr);
  if (logger != nullptr) {
    ::WaitForSingleObject(logger, kLogTimeoutMs);
  } else {
    LogErrorLine(line);
  }
  ::TerminateProcess(::GetCurrentProcess(), code);
  for (;;) ::Sleep(INFINITE);
}

// Started at installation: learns the folder and loads dbghelp.dll off the main thread's way,
// then waits for a crash to report.
DWORD WINAPI WriterThread(void*) {
  const std::wstring folder = CrashDumpFolder();
  const DumpWriter writer = LoadDumpWriter();
  ::WaitForSingleObject(g_crash_event, INFINITE);
  WriteReportAndExit(folder, writer);
}

// Hands the crash described by `pointers` (which must stay valid: this thread never returns)
// to the writer thread and waits for the end of the process. Uses little stack: it may run on
// a thread whose stack overflowed.
[[noreturn]] void HandOver(EXCEPTION_POINTERS* pointers) {
  const DWORD thread_id = ::GetCurrentThreadId();
  if (thread_id == g_writer_thread_id) {
    // The writer itself crashed while reporting: nothing more can be written.
    ::TerminateProcess(::GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
  }
  if (::InterlockedCompareExchange(&g_report_claimed, 1, 0) != 0) {
    for (;;) ::Sleep(INFINITE);  // another thread's crash is being reported
  }
  g_request.pointers = pointers;
  g_request.thread_id = thread_id;
  if (g_writer_thread_id == 0) {
    // No writer thread: the last resort is this thread's own stack.
    WriteReportAndExit(CrashDumpFolder(), LoadDumpWriter());
  }
  ::SetEvent(g_crash_event);
  for (;;) ::Sleep(INFINITE);
}

// A crash without a structured exception: reported as an exception `code` raised here.
[[noreturn]] void HandOverWithoutException(DWORD code) {
  CONTEXT context;
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers = {&record, &context};
  HandOver(&pointers);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  // A C++ exception of the GCC runtime that no frame catches comes here by design and is
  // continued, as the MinGW C runtime's own filter does: the runtime then calls its
  // std::terminate, which reports the crash.
  if ((record->ExceptionCode & kGccExceptionMask) == kGccThrowCode &&
      (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  HandOver(pointers);
}

void OnAbortSignal(int) { HandOverWithoutException(kAbortCode); }

[[noreturn]] void OnTerminate() { HandOverWithoutException(kTerminateCode); }

void OnPureCall() { HandOverWithoutException(kPureCallCode); }

void OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
  HandOverWithoutException(kInvalidParameterCode);
}

// Sets the C runtime's handler of a kind both in msvcrt.dll, which every MinGW-built module of
// the process shares, and in the MinGW runtime's own copy (`set_local`), which its secure-call
// wrappers use: MinGW's import library keeps the handlers in the module instead of passing
// them on. A msvcrt.dll without the export keeps only the local one.
template <typename Handler>
void SetRuntimeHandler(const char* name, Handler handler, Handler (*set_local)(Handler)) {
  set_local(handler);
  HMODULE runtime = ::GetModuleHandleW(L"msvcrt.dll");
  if (runtime == nullptr) return;
  auto set_shared = reinterpret_cast<Handler (*)(Handler)>(
      reinterpret_cast<void*>(::GetProcAddress(runtime, name)));
  if (set_shared != nullptr) set_shared(handler);
}

}  // namespace

void InstallCrashReporter() {
  g_crash_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_crash_event != nullptr) {
    DWORD thread_id = 0;
    HANDLE writer = ::CreateThread(nullptr, 0, WriterThread, nullptr, 0, &thread_id);
    if (writer != nullptr) {
      g_writer_thread_id = thread_id;
      ::CloseHandle(writer);
    }
  }
  ::SetUnhandledExceptionFilter(OnUnhandledException);
  std::set_terminate(OnTerminate);
  // The handler never returns, so abort's own message and exit never come.
  std::signal(SIGABRT, OnAbortSignal);
  SetRuntimeHandler<_purecall_handler>("_set_purecall_handler", OnPureCall, _set_purecall_handler);
  SetRuntimeHandler<_invalid_parameter_handler>("_set_invalid_parameter_handler",
                                                OnInvalidParameter, _set_invalid_parameter_handler);
}

void ReportPreviousCrash() {
  const std::wstring folder = CrashDumpFolder();
  if (folder.empty()) return;
  int earlier_unreported = 0;
  const std::wstring dump = TakeUnreportedCrashDump(folder, &earlier_unreported);
  if (dump.empty()) return;
  const std::string path = Utf16ToUtf8(dump.c_str());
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
