#include "crasher.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "transcript.h"

namespace orvane_engine {

// For the pure call: outside the unnamed namespace, so the optimiser cannot know every class
// derived from it, and called through a pointer it cannot see through, so the call stays a
// call through the object's virtual table, which still is PureCallBase's while its constructor
// runs.
class PureCallBase {
 public:
  PureCallBase();
  virtual ~PureCallBase() = default;
  virtual const char* Name() const = 0;
};

class PureCallDerived : public PureCallBase {
 public:
  const char* Name() const override { return "derived"; }
};

namespace {

PureCallBase* volatile g_pure_call_object = nullptr;
const char* volatile g_pure_call_name = nullptr;

__attribute__((noinline)) void CallName() { g_pure_call_name = g_pure_call_object->Name(); }

}  // namespace

PureCallBase::PureCallBase() {
  g_pure_call_object = this;
  CallName();
}

namespace {

// Each crash is out of line and goes through volatile data, so the optimiser neither drops it
// nor proves it away: it happens where, and as, the script says.
volatile int g_zero = 0;
volatile int g_one = 1;
volatile int g_quotient = 0;
volatile bool g_keep_recursing = true;

__attribute__((noinline)) void WriteThroughNullPointer() {
  volatile int* volatile address = nullptr;
  *address = 1;
}

// Built without the stack protector, whose check and larger frame change where in the frame's
// set-up the stack runs out.
__attribute__((noinline, no_stack_protector)) int RecurseForever(int depth) {
  volatile char frame[4096];
  frame[depth % sizeof(frame)] = static_cast<char>(depth);
  // The use of the frame after the call keeps it from becoming a loop.
  return (g_keep_recursing ? RecurseForever(depth + 1) : 0) + frame[0];
}

__attribute__((noinline)) void DivideByZero() { g_quotient = g_one / g_zero; }

__attribute__((noinline)) void ThrowUncaught() {
  throw std::runtime_error("engine stand-in: crash throw");
}

__attribute__((noinline)) void ThrowFromNoexcept() noexcept { ThrowUncaught(); }

// A C runtime call whose parameters the runtime checks: a copy into no buffer.
__attribute__((noinline)) void PassInvalidParameter() {
  char* volatile destination = nullptr;
  strcpy_s(destination, 1, "x");
}

// Takes the locks of the process heap and of the C runtime's heap and keeps them: every other
// thread that allocates then blocks, as after a crash inside the allocator.
void LockHeaps() {
  ::HeapLock(::GetProcessHeap());
  HMODULE runtime = ::GetModuleHandleW(L"msvcrt.dll");
  auto runtime_heap = runtime == nullptr ? nullptr
                                         : reinterpret_cast<intptr_t (*)()>(reinterpret_cast<void*>(
                                               ::GetProcAddress(runtime, "_get_heap_handle")));
  if (runtime_heap != nullptr) ::HeapLock(reinterpret_cast<HANDLE>(runtime_heap()));
}

// Takes the loader lock and keeps it, as a crash inside LoadLibrary or a DllMain does.
void LockLoader() {
  using LockLoaderLock = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
  auto lock = reinterpret_cast<LockLoaderLock>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "LdrLockLoaderLock")));
  ULONG_PTR cookie = 0;
  if (lock != nullptr) lock(0, nullptr, &cookie);
}

void CrashHere(CrashKind kind) {
  switch (kind) {
    case CrashKind::kAccessViolation:
      WriteThroughNullPointer();
      break;
    case CrashKind::kStackOverflow:
      RecurseForever(0);
      break;
    case CrashKind::kIllegalInstruction:
      __builtin_trap();
    case CrashKind::kDivideByZero:
      DivideByZero();
      break;
    case CrashKind::kAbort:
      std::abort();
    case CrashKind::kThrow:
      ThrowUncaught();
      break;
    case CrashKind::kNoexcept:
      ThrowFromNoexcept();
      break;
    case CrashKind::kPureCall: {
      PureCallDerived object;
      break;
    }
    case CrashKind::kInvalidParameter:
      PassInvalidParameter();
      break;
    case CrashKind::kHeapLocked:
      LockHeaps();
      WriteThroughNullPointer();
      break;
    case CrashKind::kLoaderLocked:
      LockLoader();
      WriteThroughNullPointer();
      break;
  }
}

struct ThreadCrash {
  CrashKind kind;
  const Transcript* transcript;
};

void ReportAndCrash(CrashKind kind, const Transcript* transcript) {
  transcript->Write(std::string("crash ") + CrashKindName(kind) + " thread " +
                    std::to_string(GetCurrentThreadId()));
  CrashHere(kind);
}

DWORD WINAPI CrashThread(void* parameter) {
  const ThreadCrash* crash = static_cast<const ThreadCrash*>(parameter);
  ReportAndCrash(crash->kind, crash->transcript);
  return 0;
}

}  // namespace

void Crash(CrashKind kind, bool on_thread, const Transcript* transcript) {
  if (!on_thread) {
    ReportAndCrash(kind, transcript);
    return;
  }
  // The calling thread waits, so the transcript is used by one thread at a time.
  ThreadCrash crash{kind, transcript};
  HANDLE thread = CreateThread(nullptr, 0, CrashThread, &crash, 0, nullptr);
  if (thread == nullptr) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace orvane_engine
