// The stack protector's runtime, linked into every Windows program and library the build makes
// in place of the toolchain's (libssp's object holding the same three symbols).
//
// -fstack-protector-strong makes every protected function compare a canary, __stack_chk_guard,
// on its way out and call __stack_chk_fail on a mismatch; _FORTIFY_SOURCE's checked copying
// functions (libssp's __memcpy_chk and the like, still linked from libssp) call __chk_fail when
// a copy would overflow its destination. Defining the three here keeps the linker from taking
// libssp's object, whose guard set-up runs in every file at load time and acquires a
// cryptographic provider through ADVAPI32 to draw 8 random bytes: under Wine each acquisition
// loads the provider's libraries anew and releases them, about 9 ms per file, which with the
// engine and six plugin libraries was most of their loading time (docs/runner.md, "The stack
// protector").
//
// The guard is set here once per file, by a constructor that runs before every other one of
// the file, from what KERNEL32 gives at no cost, as the Windows C runtimes set their own stack
// cookie: the performance counter, the system time, the process and thread ids, the tick count
// and the addresses where ASLR placed this image and the stack. Each file draws its own value.
// The guard changes under any protected function already running, which would fail on its way
// out: so nothing in this file is protected (no_stack_protector), and the constructor runs
// before the file's others.
//
// The failure functions write the failure to the standard error and to the debugger, then trap,
// as libssp's do, so the crash reporter sees an illegal instruction at the failing function.
#include <windows.h>

#include <cstdint>

extern "C" {
// The canary every protected function of this file compares; the compiler reads it by name.
void* __stack_chk_guard = nullptr;
[[noreturn]] void __stack_chk_fail();
[[noreturn]] void __chk_fail();
}

namespace {

// A bijective 64-bit finaliser: every input bit changes about half the output bits.
__attribute__((no_stack_protector)) uint64_t Mix(uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  value ^= value >> 31;
  return value;
}

__attribute__((no_stack_protector, constructor(101))) void SetUpStackGuard() {
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  uint64_t value = Mix(static_cast<uint64_t>(counter.QuadPart));
  value = Mix(value ^ ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
  value = Mix(value ^ ((static_cast<uint64_t>(::GetCurrentProcessId()) << 32) |
                       ::GetCurrentThreadId()));
  value = Mix(value ^ reinterpret_cast<uintptr_t>(&__stack_chk_guard));
  value = Mix(value ^ reinterpret_cast<uintptr_t>(&counter));
  value = Mix(value ^ ::GetTickCount64());
  // A zero canary is what an unset guard holds; never use it.
  __stack_chk_guard = reinterpret_cast<void*>(value != 0 ? value : 0x2f8a6c51e3d7b94dULL);
}

__attribute__((no_stack_protector, noreturn)) void Fail(const char* message, DWORD size) {
  DWORD written = 0;
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    ::WriteFile(error, message, size, &written, nullptr);
  }
  ::OutputDebugStringA(message);
  __builtin_trap();
}

}  // namespace

__attribute__((no_stack_protector)) void __stack_chk_fail() {
  static const char kMessage[] = "*** stack smashing detected ***: terminated\n";
  Fail(kMessage, sizeof(kMessage) - 1);
}

__attribute__((no_stack_protector)) void __chk_fail() {
  static const char kMessage[] = "*** buffer overflow detected ***: terminated\n";
  Fail(kMessage, sizeof(kMessage) - 1);
}
