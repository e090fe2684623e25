#include "platform/thread.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/semaphore.h"

namespace cairn {
namespace {

TEST(ThreadTest, JoinReturnsAfterTheRoutineRanWithItsArgument) {
  struct Work {
    int input = 20;
    int output = 0;  // Written by the thread; read after Join without a lock.
  } work;
  std::unique_ptr<Thread> thread = Thread::Start(
      [](void* argument) {
        auto* work = static_cast<Work*>(argument);
        work->output = work->input + 1;
      },
      &work);
  thread->Join();
  EXPECT_EQ(work.output, 21);
}

TEST(ThreadTest, DestroyingAnUnjoinedThreadLetsItRunToTheEnd) {
  struct Shared {
    Semaphore go;
    Semaphore finished;
  };
  // Never freed: the detached thread may still be inside its last Post when the test ends.
  static Shared* const shared = new Shared;
  std::unique_ptr<Thread> thread = Thread::Start(
      [](void* argument) {
        auto* shared = static_cast<Shared*>(argument);
        shared->go.Wait();
        shared->finished.Post();
      },
      shared);
  thread.reset();
  shared->go.Post();
  EXPECT_TRUE(shared->finished.TimedWait(0xFFFFFFFF));
}

}  // namespace
}  // namespace cairn
