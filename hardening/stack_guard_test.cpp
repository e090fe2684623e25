// The stack protector's runtime of this program (hardening/stack_guard_win.cpp, linked into
// every Windows program and library): its guard is set before any test runs.
#include <cstdint>

#include "gtest/gtest.h"

extern "C" void* __stack_chk_guard;

namespace {

TEST(StackGuardTest, GuardIsSetAtLoad) {
  // Zero is what an unset guard holds: a canary an overflow of zero bytes would keep intact.
  EXPECT_NE(__stack_chk_guard, nullptr);
}

}  // namespace
