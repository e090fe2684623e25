#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/thread.h"

namespace cairn {
namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;

TEST(SemaphoreTest, TimedWaitTimesOutWhenNobodyPosts) {
  Semaphore semaphore;
  EXPECT_FALSE(semaphore.TimedWait(0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(semaphore.TimedWait(300));
  // It waited the whole time, give or take one tick of a Windows clock. No upper bound: a busy
  // machine may be late to wake the thread.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300 - 16));
}

TEST(SemaphoreTest, EachPostLetsExactlyOneWaitThrough) {
  Semaphore semaphore;
  semaphore.Post();
  semaphore.Post();
  EXPECT_TRUE(semaphore.TimedWait(300));  // Returns at once: the count is there already.
  EXPECT_TRUE(semaphore.TimedWait(0));
  EXPECT_FALSE(semaphore.TimedWait(0));
}

// Two threads take turns through two semaphores; the data handed over is unguarded, so only the
// semaphores order the accesses (a fault shows as a wrong total, and under TSan as a race).
TEST(SemaphoreTest, PostAndWaitHandOffBetweenThreads) {
  struct Shared {
    Semaphore ping;
    Semaphore pong;
    int64_t value = 0;
  } shared;
  constexpr int kRounds = 1000;
  std::unique_ptr<Thread> partner = Thread::Start(
      [](void* argument) {
        auto* shared = static_cast<Shared*>(argument);
        for (int i = 0; i < kRounds; ++i) {
          shared->ping.Wait();
          shared->value += 2;
          shared->pong.Post();
        }
      },
      &shared);
  for (int i = 0; i < kRounds; ++i) {
    shared.value += 1;
    shared.ping.Post();
    ASSERT_TRUE(shared.pong.TimedWait(kForever));
  }
  partner->Join();
  EXPECT_EQ(shared.value, 3 * kRounds);
}

TEST(SemaphoreTest, WaitsWithoutLimitReturnWhenAnotherThreadPosts) {
  struct Shared {
    Semaphore wake;
    Semaphore done;
  } shared;
  std::unique_ptr<Thread> waiter = Thread::Start(
      [](void* argument) {
        auto* shared = static_cast<Shared*>(argument);
        shared->wake.Wait();
        EXPECT_TRUE(shared->wake.TimedWait(kForever));
        shared->done.Post();
      },
      &shared);
  shared.wake.Post();
  shared.wake.Post();
  EXPECT_TRUE(shared.done.TimedWait(kForever));
  waiter->Join();
}

}  // namespace
}  // namespace cairn
