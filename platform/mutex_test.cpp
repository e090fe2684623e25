#include "platform/mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/lock_failure.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

namespace cairn {
namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;
// Long enough for a thread that wrongly got through a lock to report it; a correct lock keeps
// the thread blocked, so this only bounds how long a fault may hide.
constexpr uint32_t kBlockedProbeMs = 50;

// Starts a thread that acquires `mutex` and posts `acquired` once it holds it, then releases it
// after `release` is posted. Lets a test see whether a lock is free without taking it itself.
class Contender {
 public:
  explicit Contender(Mutex* mutex) : mutex_(mutex) { thread_ = Thread::Start(&Run, this); }
  ~Contender() {
    release_.Post();
    thread_->Join();
  }

  bool AcquiredWithin(uint32_t milliseconds) { return acquired_.TimedWait(milliseconds); }

 private:
  static void Run(void* self) {
    auto* contender = static_cast<Contender*>(self);
    contender->mutex_->Acquire();
    contender->acquired_.Post();
    contender->release_.Wait();
    contender->mutex_->Release();
  }

  Mutex* mutex_;
  Semaphore acquired_;
  Semaphore release_;
  std::unique_ptr<Thread> thread_;
};

TEST(MutexTest, RecursiveMutexIsFreeOnlyAfterAsManyReleasesAsAcquisitions) {
  Mutex mutex(Mutex::kModeRecursive);
  mutex.Acquire();
  mutex.Acquire();  // The owner gets it again without blocking.
  mutex.Release();
  Contender contender(&mutex);
  EXPECT_FALSE(contender.AcquiredWithin(kBlockedProbeMs)) << "free after one of two releases";
  mutex.Release();
  EXPECT_TRUE(contender.AcquiredWithin(kForever));
}

TEST(MutexTest, NonRecursiveMutexBlocksItsOwnerAndIsReleasedByAnotherThread) {
  Mutex mutex(Mutex::kModeNonRecursive);
  struct Shared {
    Mutex* mutex;
    Semaphore first_taken;
    Semaphore second_taken;
  } shared{&mutex, {}, {}};
  std::unique_ptr<Thread> owner = Thread::Start(
      [](void* argument) {
        auto* shared = static_cast<Shared*>(argument);
        shared->mutex->Acquire();
        shared->first_taken.Post();
        shared->mutex->Acquire();  // Blocks until another thread releases.
        shared->second_taken.Post();
        shared->mutex->Release();
      },
      &shared);
  ASSERT_TRUE(shared.first_taken.TimedWait(kForever));
  EXPECT_FALSE(shared.second_taken.TimedWait(kBlockedProbeMs)) << "owner acquired it twice";
  mutex.Release();  // This thread never acquired it.
  EXPECT_TRUE(shared.second_taken.TimedWait(kForever));
  owner->Join();
}

TEST(MutexTest, NonRecursiveReleasesBeyondOneAreNotCounted) {
  Mutex mutex(Mutex::kModeNonRecursive);
  mutex.Release();  // Already free: refused, as at a semaphore's maximum.
  mutex.Acquire();
  Contender contender(&mutex);
  EXPECT_FALSE(contender.AcquiredWithin(kBlockedProbeMs)) << "a surplus release was counted";
  mutex.Release();
  EXPECT_TRUE(contender.AcquiredWithin(kForever));
}

TEST(MutexTest, BothModesExcludeOtherThreads) {
  for (int32_t mode : {Mutex::kModeRecursive, Mutex::kModeNonRecursive}) {
    SCOPED_TRACE(mode);
    struct Shared {
      Mutex mutex;
      int64_t counter = 0;  // Guarded by mutex; a race shows as a lost update (and under TSan).
    };
    Shared shared{Mutex(mode)};
    constexpr int kThreads = 4;
    constexpr int kIncrements = 2000;
    auto body = [](void* argument) {
      auto* shared = static_cast<Shared*>(argument);
      for (int i = 0; i < kIncrements; ++i) {
        ScopedMutexLock lock(shared->mutex);
        shared->counter = shared->counter + 1;
      }
    };
    std::unique_ptr<Thread> threads[kThreads];
    for (auto& thread : threads) thread = Thread::Start(body, &shared);
    for (auto& thread : threads) thread->Join();
    EXPECT_EQ(shared.counter, int64_t{kThreads} * kIncrements);
  }
}

// Runs in a death-test child: lets the standard-output line reach the checked stream.
void StdoutToStderr() { dup2(2, 1); }

// The text of `literal`, escaped for a death-test regular expression.
std::string Escaped(const std::string& literal) {
  std::string pattern;
  for (char c : literal) {
    if (std::string("()[]{}*+?.^$|\\").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

TEST(MutexDeathTest, FailedWaitWritesTheAssertionAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string expected = Escaped("ASSERT: ret == ((((DWORD )0x00000000L) ) + 0 )");
  for (int32_t mode : {Mutex::kModeRecursive, Mutex::kModeNonRecursive}) {
    SCOPED_TRACE(mode);
    EXPECT_DEATH(
        {
          StdoutToStderr();
          Mutex mutex(mode);
          FailNextLockWaitForTesting();
          mutex.Acquire();
        },
        expected);
  }
}

std::atomic<int> g_reported_failures{0};

TEST(MutexTest, FailedWaitGoesToTheInstalledHandlerOnce) {
  g_reported_failures = 0;  // the counter is the process's: tests may share it
  SetLockFailureHandler([](const char* text) {
    EXPECT_STREQ(text, kLockWaitFailureText);
    g_reported_failures.fetch_add(1);
  });
  Mutex mutex(Mutex::kModeNonRecursive);
  FailNextLockWaitForTesting();
  mutex.Acquire();  // Reported; returns as if held, though the lock was not taken.
  EXPECT_EQ(g_reported_failures.load(), 1);
  mutex.Acquire();  // A real wait again.
  mutex.Release();
  EXPECT_EQ(g_reported_failures.load(), 1);
  SetLockFailureHandler(nullptr);
}

}  // namespace
}  // namespace cairn
