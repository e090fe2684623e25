// The stack protector's runtime of this program (hardening/stack_guard_win.cpp, linked into
// every Windows program and library): its guard is set before any test runs, and an overflow
// of a local array or of a checked copy ends the process through it, with its message and at
// its trap (an illegal instruction, which the crash reporter records).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"

extern "C" void* __stack_chk_guard;

namespace {

// Read at run time, so that the compiler sees no overflow and leaves the checks to run time.
volatile size_t g_overflow_length = 64;

// Protected by -fstack-protector-strong (a local array): writing past the array overwrites the
// canary above it, which the function compares on its way out.
__attribute__((noinline)) void OverflowLocalArray() {
  char buffer[16];
  volatile char* target = buffer;
  for (size_t i = 0; i < g_overflow_length; ++i) {
    target[i] = 'x';
  }
  EXPECT_EQ(buffer[0], 'x');
}

#if __MINGW_FORTIFY_LEVEL > 0  // _FORTIFY_SOURCE is on in optimised builds only
// _FORTIFY_SOURCE: the copy's destination size is known at compile time, so memcpy becomes
// the checked copy, which refuses a length past it.
__attribute__((noinline)) void OverflowCheckedCopy() {
  static const char kSource[128] = {};
  char destination[16];
  std::memcpy(destination, kSource, g_overflow_length);
  EXPECT_EQ(destination[0], 0);
}
#endif

// In the death-test child: the runtime's trap ends the process with the exception's code, and
// not through Wine's debugger, which with a display waits on its crash dialog.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

TEST(StackGuardTest, GuardIsSetAtLoad) {
  // Zero is what an unset guard holds: a canary an overflow of zero bytes would keep intact.
  EXPECT_NE(__stack_chk_guard, nullptr);
}

TEST(StackGuardDeathTest, OverflowEndsTheProcessWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*overflow)();
    const char* message;
  };
  const Case cases[] = {
      {"local array", OverflowLocalArray, "\\*\\*\\* stack smashing detected \\*\\*\\*"},
#if __MINGW_FORTIFY_LEVEL > 0
      {"checked copy", OverflowCheckedCopy, "\\*\\*\\* buffer overflow detected \\*\\*\\*"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ::SetUnhandledExceptionFilter(EndWithExceptionCode);
          c.overflow();
        },
        ::testing::ExitedWithCode(static_cast<int>(STATUS_ILLEGAL_INSTRUCTION)), c.message);
  }
}

}  // namespace
