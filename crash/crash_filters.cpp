#include "crash/crash_filters.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <exception>

#include "crash/crash_codes.h"
#include "crash/crash_reporter_state.h"

namespace {

// The GCC runtime's structured exceptions (a throw, and the two it raises while unwinding):
// their codes, masked so, equal kGccThrowCode ("GCC ").
constexpr DWORD kGccExceptionMask = 0x20FFFFFF;
constexpr DWORD kGccThrowCode = 0x20474343;

// Hands the crash described by `pointers` (which must stay valid: this thread never returns)
// to the crash handler process, or to the fallback thread when there is none, and waits for
// the end of the process.
[[noreturn]] void HandOver(EXCEPTION_POINTERS* pointers) {
  CrashReporterState& state = g_crash_reporter;
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  const DWORD thread_id = ::GetCurrentThreadId();
  if (thread_id == state.fallback_thread_id) {
    // The fallback itself crashed while reporting: nothing more can be written.
    ::TerminateProcess(::GetCurrentProcess(), code);
  }
  if (::InterlockedCompareExchange(&state.report_claimed, 1, 0) != 0) {
    for (;;) ::Sleep(INFINITE);  // another thread's crash is being reported
  }
  const ULONGLONG crashed_at = ::GetTickCount64();
  state.crash_pointers = pointers;
  state.crash_thread_id = thread_id;
  if (::InterlockedCompareExchange(&state.handler_ready, 1, 1) == 1) {
    CrashHandoff* handoff = state.handoff;
    handoff->crash_thread_id = thread_id;
    handoff->crash_exception_pointers = reinterpret_cast<uintptr_t>(pointers);
    handoff->crash_code = code;
    handoff->crash_address =
        reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
    ::MemoryBarrier();
    ::SetEvent(state.handler_crash_event);
    // The handler ends this process. Its own end first means it is gone (killed, crashed):
    // the fallback thread takes over.
    if (::WaitForSingleObject(state.handler_process, kHostWaitsForHandlerMs) != WAIT_OBJECT_0) {
      ::TerminateProcess(::GetCurrentProcess(), code);
    }
  }
  if (state.fallback_thread != nullptr) {
    ::SetEvent(state.fallback_crash_event);
    const ULONGLONG spent = ::GetTickCount64() - crashed_at;
    if (spent < kHostEndsItselfMs) {
      ::WaitForSingleObject(state.fallback_thread, static_cast<DWORD>(kHostEndsItselfMs - spent));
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

void OnAbortSignal(int) { HandOverWithoutException(crash_codes::kAbort); }

[[noreturn]] void OnTerminate() { HandOverWithoutException(crash_codes::kTerminate); }

void OnPureCall() { HandOverWithoutException(crash_codes::kPureCall); }

void OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
  HandOverWithoutException(crash_codes::kInvalidParameter);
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

void InstallCrashFilters() {
  ::SetUnhandledExceptionFilter(OnUnhandledException);
  std::set_terminate(OnTerminate);
  // The handler never returns, so abort's own message and exit never come.
  std::signal(SIGABRT, OnAbortSignal);
  SetRuntimeHandler<_purecall_handler>("_set_purecall_handler", OnPureCall, _set_purecall_handler);
  SetRuntimeHandler<_invalid_parameter_handler>("_set_invalid_parameter_handler",
                                                OnInvalidParameter, _set_invalid_parameter_handler);
}
