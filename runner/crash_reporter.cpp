#include "crash_reporter.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "crash_dump_folder.h"
#include "crash_dump_writer.h"
#include "crash_handoff.h"
#include "crash_log_file.h"
#include "logging/log.h"
#include "utils.h"

namespace {

// The GCC runtime's structured exceptions (a throw, and the two it raises while unwinding):
// their codes, masked so, equal kGccThrowCode ("GCC ").
constexpr DWORD kGccExceptionMask = 0x20FFFFFF;
constexpr DWORD kGccThrowCode = 0x20474343;

// How long a crashed host waits for its handler to end it, and how long in all, from the
// crash, before it ends itself with the crash's code, report or not.
constexpr DWORD kHandlerTimeLimitMs = 9000;
constexpr ULONGLONG kCrashTimeLimitMs = 9500;
// How long the writer thread waits for a starting handler to say it is ready.
constexpr DWORD kHandlerStartTimeLimitMs = 30000;

// The crash being reported. Written once, by the thread that claimed the report, before it
// sets g_crash_event; read by the writer thread after the event.
struct CrashRequest {
  EXCEPTION_POINTERS* pointers = nullptr;
  DWORD thread_id = 0;
};
CrashRequest g_request;

// 0 until a thread claims the report; later crashes wait for the first one's report.
volatile LONG g_report_claimed = 0;

// Set by the crashing thread when the in-process writer is to write the report. Constant after
// installation.
HANDLE g_crash_event = nullptr;
// Set by StartCrashHandler. Constant after installation.
HANDLE g_start_handler_event = nullptr;
// The writer thread (synchronise access) and its id; null and 0 when it could not be started.
// Constant after installation.
HANDLE g_writer_thread = nullptr;
DWORD g_writer_thread_id = 0;

// The crash handler process, once it said it is ready (g_handler_ready 1): written by the
// writer thread before it sets g_handler_ready, constant afterwards.
volatile LONG g_handler_ready = 0;
HANDLE g_handler_process = nullptr;
HANDLE g_handler_crash_event = nullptr;
CrashHandoff* g_handoff = nullptr;

// The in-process writer's preparation, made by the writer thread before it waits.
CrashDumpWriter* g_fallback_writer = nullptr;

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  const size_t separator = folder.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : folder.substr(0, separator);
}

// How long the log line may take.
constexpr DWORD kLogTimeoutMs = 3000;

DWORD WINAPI LogErrorLine(void* line) {
  cairn::LogError("%s", static_cast<const char*>(line));
  std::fflush(stdout);
  return 0;
}

// The in-process fallback: writes the dump and the log line for the crash in g_request, then
// ends the process with the exception's code. Runs on the writer thread; the crashing thread
// ends the process when this takes too long (a crash with the heap or loader lock held blocks
// it).
[[noreturn]] void WriteReportAndExit() {
  const EXCEPTION_RECORD* record = g_request.pointers->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  CrashToDump crash;
  crash.process = ::GetCurrentProcess();
  crash.process_id = ::GetCurrentProcessId();
  crash.thread_id = g_request.thread_id;
  crash.pointers = reinterpret_cast<uintptr_t>(g_request.pointers);
  crash.client_pointers = false;  // the pointers are this process's own
  std::string problem;
  const std::wstring dump = WriteCrashDump(*g_fallback_writer, crash, &problem);
  const std::string line =
      CrashLogMessage(code, reinterpret_cast<uintptr_t>(record->ExceptionAddress),
                      g_request.thread_id, dump, problem);
  // The crashed thread may hold the log lock: the line is written from a thread of its own,
  // given a few seconds, so the process ends with the code either way.
  HANDLE logger = ::CreateThread(nullptr, 0, LogErrorLine, const_cast<char*>(line.c_str()), 0,
                                 nullptr);
  if (logger != nullptr) ::WaitForSingleObject(logger, kLogTimeoutMs);
  ::TerminateProcess(::GetCurrentProcess(), code);
  for (;;) ::Sleep(INFINITE);
}

// Starts the crash handler process and waits until it is ready; on success publishes it to the
// crash handlers (g_handler_ready). Writer thread.
void StartHandlerProcess() {
  HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(CrashHandoff), nullptr);
  if (section == nullptr) return;
  auto* handoff = static_cast<CrashHandoff*>(
      ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(CrashHandoff)));
  HANDLE crash_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE ready_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (handoff == nullptr || crash_event == nullptr || ready_event == nullptr) {
    cairn::LogWarning("the crash handler cannot be prepared (error 0x%08lX); crashes are "
                      "written from inside the host",
                      static_cast<unsigned long>(::GetLastError()));
    return;
  }
  *handoff = CrashHandoff();
  handoff->crash_event = reinterpret_cast<uintptr_t>(crash_event);
  handoff->ready_event = reinterpret_cast<uintptr_t>(ready_event);
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != INVALID_HANDLE_VALUE) handoff->standard_output = reinterpret_cast<uintptr_t>(output);
  const std::string log_file = CrashLogFilePath();
  if (!log_file.empty()) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, log_file.data(),
                              static_cast<int>(log_file.size()), handoff->log_file,
                              static_cast<int>(sizeof(handoff->log_file) / 2 - 1));
    handoff->log_file[length > 0 ? length : 0] = L'\0';
  }

  const std::wstring program = ExecutableFolder() + L"\\" + kCrashHandlerFileName;
  std::wstring command_line = L"\"" + program + L"\" " + std::to_wstring(::GetCurrentProcessId()) +
                              L" " + std::to_wstring(reinterpret_cast<uintptr_t>(section));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
    cairn::LogWarning("the crash handler %s cannot be started (error 0x%08lX); crashes are "
                      "written from inside the host",
                      Utf16ToUtf8(program.c_str()).c_str(),
                      static_cast<unsigned long>(::GetLastError()));
    return;
  }
  ::CloseHandle(started.hThread);
  // A crash meanwhile is written in-process: this thread returns to write it.
  HANDLE waits[] = {ready_event, started.hProcess, g_crash_event};
  const DWORD waited = ::WaitForMultipleObjects(3, waits, FALSE, kHandlerStartTimeLimitMs);
  if (waited != WAIT_OBJECT_0) {
    if (waited != WAIT_OBJECT_0 + 2) {
      cairn::LogWarning(
          "the crash handler did not start; crashes are written from inside the host");
    }
    ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hProcess);
    return;
  }
  g_handoff = handoff;
  g_handler_crash_event = crash_event;
  g_handler_process = started.hProcess;
  ::InterlockedExchange(&g_handler_ready, 1);
}

// Started at installation: waits for the first frame or a crash, whichever comes first, then
// prepares the in-process writer; starts the crash handler when asked to, and writes the
// report itself when a crash falls back to it. The preparation waits because it competes with
// the start-up (under Wine, loading dbghelp.dll and setting up its symbol handling took the
// loader lock and a core for about 100 ms while the main thread loaded the window system); a
// crash before the first frame has it made at the crash, on this thread.
DWORD WINAPI WriterThread(void*) {
  HANDLE waits[] = {g_crash_event, g_start_handler_event};
  const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  static CrashDumpWriter fallback_writer =
      PrepareCrashDumpWriter(::GetCurrentProcess(), ExecutableFolder());
  g_fallback_writer = &fallback_writer;
  if (woken == WAIT_OBJECT_0 + 1) {
    StartHandlerProcess();
    ::WaitForSingleObject(g_crash_event, INFINITE);
  }
  WriteReportAndExit();
}

// Hands the crash described by `pointers` (which must stay valid: this thread never returns)
// to the crash handler process, or to the writer thread when there is none, and waits for the
// end of the process, which comes within kCrashTimeLimitMs whatever happens to the report.
// Allocates nothing, takes no lock and starts no thread: the crash may have left the heap or
// the loader locked. Uses little stack: it may run on a thread whose stack overflowed.
[[noreturn]] void HandOver(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  const DWORD thread_id = ::GetCurrentThreadId();
  if (thread_id == g_writer_thread_id) {
    // The writer itself crashed while reporting: nothing more can be written.
    ::TerminateProcess(::GetCurrentProcess(), code);
  }
  if (::InterlockedCompareExchange(&g_report_claimed, 1, 0) != 0) {
    for (;;) ::Sleep(INFINITE);  // another thread's crash is being reported
  }
  const ULONGLONG crashed_at = ::GetTickCount64();
  g_request.pointers = pointers;
  g_request.thread_id = thread_id;
  if (::InterlockedCompareExchange(&g_handler_ready, 1, 1) == 1) {
    g_handoff->crash_thread_id = thread_id;
    g_handoff->crash_exception_pointers = reinterpret_cast<uintptr_t>(pointers);
    g_handoff->crash_code = code;
    g_handoff->crash_address = reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
    ::MemoryBarrier();
    ::SetEvent(g_handler_crash_event);
    // The handler ends this process. Its own end first means it is gone (killed, crashed):
    // the writer thread takes over.
    if (::WaitForSingleObject(g_handler_process, kHandlerTimeLimitMs) != WAIT_OBJECT_0) {
      ::TerminateProcess(::GetCurrentProcess(), code);
    }
  }
  if (g_writer_thread != nullptr) {
    ::SetEvent(g_crash_event);
    const ULONGLONG spent = ::GetTickCount64() - crashed_at;
    if (spent < kCrashTimeLimitMs) {
      ::WaitForSingleObject(g_writer_thread, static_cast<DWORD>(kCrashTimeLimitMs - spent));
    }
  }
  ::TerminateProcess(::GetCurrentProcess(), code);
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
  g_start_handler_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_crash_event != nullptr && g_start_handler_event != nullptr) {
    DWORD thread_id = 0;
    g_writer_thread = ::CreateThread(nullptr, 0, WriterThread, nullptr, 0, &thread_id);
    if (g_writer_thread != nullptr) g_writer_thread_id = thread_id;
  }
  ::SetUnhandledExceptionFilter(OnUnhandledException);
  std::set_terminate(OnTerminate);
  // The handler never returns, so abort's own message and exit never come.
  std::signal(SIGABRT, OnAbortSignal);
  SetRuntimeHandler<_purecall_handler>("_set_purecall_handler", OnPureCall, _set_purecall_handler);
  SetRuntimeHandler<_invalid_parameter_handler>("_set_invalid_parameter_handler",
                                                OnInvalidParameter, _set_invalid_parameter_handler);
}

void StartCrashHandler() {
  if (g_start_handler_event != nullptr) ::SetEvent(g_start_handler_event);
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
