/*
 * Checks the wait-time arithmetic at the edges of its integer ranges with tables of inputs and
 * expected results, without a scheduler, thread or clock.
 */
#include "scheduler/wait_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cairn {
namespace scheduler {
namespace {

TEST(WaitTimeTest, DueTimeSaturatesInsteadOfWrapping) {
  struct Case {
    uint64_t now_ms;
    uint64_t offset_ms;
    uint64_t expected;
  };
  // An offset of UINT64_MAX - 1000 just fits, while one more wraps the sum to 0, which is below
  // now_ms and so saturates.
  const Case kCases[] = {
      {1000, 0, 1000},
      {1000, 250, 1250},
      {1000, UINT64_MAX - 1000, UINT64_MAX},
      {1000, UINT64_MAX - 999, UINT64_MAX},
      {1000, UINT64_MAX, UINT64_MAX},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.offset_ms);
    EXPECT_EQ(DueTimeMs(test_case.now_ms, test_case.offset_ms), test_case.expected);
  }
}

TEST(WaitTimeTest, LongWaitsAreSplitIntoFiniteWaits) {
  struct Case {
    uint64_t remaining_ms;
    uint32_t expected;
  };
  // 0xFFFFFFFD is the largest value passed through unchanged; 0xFFFFFFFE already takes the capped
  // branch, with an equal result.
  const Case kCases[] = {
      {1, 1},
      {10000, 10000},
      {0xFFFFFFFDull, 0xFFFFFFFD},
      {0xFFFFFFFEull, 0xFFFFFFFE},
      {0xFFFFFFFFull, 0xFFFFFFFE},   // Would otherwise mean "no limit".
      {0x100000000ull, 0xFFFFFFFE},  // Would otherwise be a zero wait.
      {0x100000005ull, 0xFFFFFFFE},
      {UINT64_MAX, 0xFFFFFFFE},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.remaining_ms);
    EXPECT_EQ(WaitTimeMs(test_case.remaining_ms), test_case.expected);
  }
}

}  // namespace
}  // namespace scheduler
}  // namespace cairn
