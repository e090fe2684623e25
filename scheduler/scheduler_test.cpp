#include "scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/tick_count.h"

namespace cairn {
namespace scheduler {
namespace {

// Upper bound for every wait on the worker; reached only when the scheduler is broken.
constexpr std::chrono::seconds kPatience(60);

// Collects values added from the worker; the test thread waits for a number of them.
class Recorder {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return values_.size() >= count; });
  }
  std::vector<int> Values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  std::function<void()> AddLater(int value) {
    return [this, value] { Add(value); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

// A one-way signal between threads.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Wait() { return WaitFor(kPatience); }
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What happened to a ProbeCallback, observable after the callback is gone.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<bool> destroyed{false};
};

class ProbeCallback : public callback::Callback {
 public:
  explicit ProbeCallback(std::shared_ptr<Probe> probe) : probe_(std::move(probe)) {}
  ~ProbeCallback() override { probe_->destroyed = true; }
  void Run() override { ++probe_->runs; }

 private:
  std::shared_ptr<Probe> probe_;
};

// Keeps the worker busy in a callback until Release, so that requests queue up behind it.
class BlockedWorker {
 public:
  explicit BlockedWorker(Scheduler& scheduler) {
    scheduler.Schedule([this] {
      started_.Open();
      release_.Wait();
    });
    EXPECT_TRUE(started_.Wait());
  }
  void Release() { release_.Open(); }

 private:
  Latch started_;
  Latch release_;
};

// Waits until a request scheduled now with `delay_ms` has run. Every request due earlier has
// been taken off the queue by then.
bool RunAfter(Scheduler& scheduler, uint64_t delay_ms) {
  auto done = std::make_shared<Latch>();
  scheduler.Schedule([done] { done->Open(); }, delay_ms);
  return done->Wait();
}

TEST(SchedulerOrderTest, RequestsDueTogetherRunInSchedulingOrder) {
  Scheduler scheduler;
  Recorder recorder;
  BlockedWorker blocked(scheduler);
  constexpr int kCount = 64;
  for (int i = 0; i < kCount; ++i) scheduler.Schedule(recorder.AddLater(i));
  blocked.Release();

  ASSERT_TRUE(recorder.WaitForCount(kCount));
  std::vector<int> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back(i);
  EXPECT_EQ(recorder.Values(), expected);
}

TEST(SchedulerOrderTest, RequestsRunInOrderOfDueTime) {
  struct Case {
    const char* name;
    std::vector<uint64_t> delays_ms;  // Scheduled in this order; request i records i.
    std::vector<int> expected_order;
  };
  const Case kCases[] = {
      {"shorter delay scheduled later runs first", {200, 100}, {1, 0}},
      {"zero delay runs before pending ones", {60, 30, 0}, {2, 1, 0}},
      {"scheduling order kept for increasing delays", {0, 20, 40}, {0, 1, 2}},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    // Every Schedule call reads the same instant of the test's clock, and the worker sees the
    // clock only after all of them, past every due time: the order comes from the due times
    // alone, however long the calls take.
    std::atomic<uint64_t> now_ms{1000};
    Recorder recorder;
    Scheduler scheduler;
    scheduler.SetClockForTesting([&now_ms] { return now_ms.load(); });
    BlockedWorker blocked(scheduler);
    uint64_t latest_due_ms = 0;
    for (size_t i = 0; i < test_case.delays_ms.size(); ++i) {
      scheduler.Schedule(recorder.AddLater(static_cast<int>(i)), test_case.delays_ms[i]);
      latest_due_ms = std::max(latest_due_ms, 1000 + test_case.delays_ms[i]);
    }
    now_ms = latest_due_ms;
    blocked.Release();
    ASSERT_TRUE(recorder.WaitForCount(test_case.delays_ms.size()));
    EXPECT_EQ(recorder.Values(), test_case.expected_order);
  }
}

TEST(SchedulerOrderTest, HugeDelayStaysInTheFuture) {
  Scheduler scheduler;
  auto probe = std::make_shared<Probe>();
  RequestHandle far = scheduler.Schedule(std::make_unique<ProbeCallback>(probe), UINT64_MAX);
  ASSERT_TRUE(RunAfter(scheduler, 0));
  EXPECT_EQ(probe->runs, 0);
  EXPECT_FALSE(far.IsTriggered());
}

// A repeating request that ran late runs next one period after it ran, not one period after
// it was due: no burst of runs to catch up. The clock is the test's, so "late" costs no wait.
TEST(SchedulerOrderTest, LateRepeatingRequestRunsAgainOnePeriodAfterItRan) {
  std::atomic<uint64_t> now_ms{1000};
  Recorder recorder;  // Outlives the scheduler, which still holds the repeating request.
  Scheduler scheduler;
  scheduler.SetClockForTesting([&now_ms] { return now_ms.load(); });
  constexpr int kRepeating = 0;
  BlockedWorker blocked(scheduler);
  scheduler.Schedule(recorder.AddLater(kRepeating), 0, /*repeat_ms=*/100);  // Due at 1000.
  now_ms = 1500;
  blocked.Release();
  ASSERT_TRUE(recorder.WaitForCount(1));  // Ran at 1500: next due at 1600.

  scheduler.Schedule(recorder.AddLater(1));  // Due at 1500.
  ASSERT_TRUE(recorder.WaitForCount(2));
  now_ms = 1599;
  scheduler.Schedule(recorder.AddLater(2));  // Due at 1599.
  ASSERT_TRUE(recorder.WaitForCount(3));
  now_ms = 1600;
  scheduler.Schedule(recorder.AddLater(3));  // Due at 1600 as well, but scheduled later.
  ASSERT_TRUE(recorder.WaitForCount(5));
  EXPECT_EQ(recorder.Values(), (std::vector<int>{kRepeating, 1, 2, kRepeating, 3}));
}

// A repeating request queued again after its run takes its place by due time among the
// requests queued while it ran: here it is due before all of them, and runs first.
TEST(SchedulerOrderTest, RepeatingRequestQueuedAgainKeepsTheDueTimeOrder) {
  std::atomic<uint64_t> now_ms{1000};
  Recorder recorder;  // Outlives the scheduler, which still holds the repeating request.
  Latch started;
  Latch release;
  Scheduler scheduler;
  scheduler.SetClockForTesting([&now_ms] { return now_ms.load(); });
  constexpr int kRepeating = 0;
  bool first_run = true;  // Only the worker touches it.
  scheduler.Schedule(
      [&] {
        if (first_run) {
          first_run = false;
          started.Open();
          release.Wait();
        }
        recorder.Add(kRepeating);
      },
      0, /*repeat_ms=*/50);  // Runs at 1000; due again at 1050.
  ASSERT_TRUE(started.Wait());
  // Queued while it runs, all due after 1050.
  for (int i = 1; i <= 6; ++i) scheduler.Schedule(recorder.AddLater(i), 100 * i);
  now_ms = 2000;  // Everything above is due when the worker next looks; 2050 is not.
  release.Open();
  ASSERT_TRUE(recorder.WaitForCount(8));
  EXPECT_EQ(recorder.Values(), (std::vector<int>{kRepeating, kRepeating, 1, 2, 3, 4, 5, 6}));
}

TEST(RequestHandleTest, OneShotRunsOnceThenReportsTriggered) {
  Scheduler scheduler;
  auto probe = std::make_shared<Probe>();
  RequestHandle handle = scheduler.Schedule(std::make_unique<ProbeCallback>(probe));
  EXPECT_FALSE(handle.IsEmpty());
  ASSERT_TRUE(RunAfter(scheduler, 20));

  EXPECT_EQ(probe->runs, 1);
  EXPECT_TRUE(probe->destroyed);  // A finished one-shot releases its callback.
  EXPECT_TRUE(handle.IsTriggered());
  EXPECT_FALSE(handle.Cancel());
  EXPECT_FALSE(handle.IsCancelled());
}

TEST(RequestHandleTest, CancelledRepeatingRequestRunsNoMore) {
  Scheduler scheduler;
  Recorder recorder;
  RequestHandle handle = scheduler.Schedule(recorder.AddLater(0), 0, /*repeat_ms=*/1);
  ASSERT_TRUE(recorder.WaitForCount(3));
  EXPECT_TRUE(handle.IsTriggered());

  EXPECT_TRUE(handle.Cancel());  // Returns after a run in progress has ended.
  const size_t runs = recorder.Values().size();
  EXPECT_FALSE(handle.Cancel());
  EXPECT_TRUE(handle.IsCancelled());

  // The next run would have been due within 1 ms; a request due later runs after it.
  ASSERT_TRUE(RunAfter(scheduler, 30));
  EXPECT_EQ(recorder.Values().size(), runs);
}

TEST(RequestHandleTest, CancelledBeforeDueIsDestroyedWithoutRunning) {
  Scheduler scheduler;
  auto probe = std::make_shared<Probe>();
  BlockedWorker blocked(scheduler);  // however slow this thread, the request cannot run yet
  RequestHandle handle = scheduler.Schedule(std::make_unique<ProbeCallback>(probe), 20);
  EXPECT_TRUE(handle.Cancel());
  blocked.Release();
  ASSERT_TRUE(RunAfter(scheduler, 40));

  EXPECT_EQ(probe->runs, 0);
  EXPECT_TRUE(probe->destroyed);
  EXPECT_FALSE(handle.IsTriggered());
}

TEST(RequestHandleTest, CancelWaitsForTheRunningCallback) {
  Scheduler scheduler;
  Latch started;
  Latch cancel_returned;
  std::atomic<bool> finished{false};
  RequestHandle handle = scheduler.Schedule(
      [&] {
        started.Open();
        // A Cancel that does not wait for the run returns meanwhile and ends this wait early.
        cancel_returned.WaitFor(std::chrono::milliseconds(100));
        finished = true;
      },
      0, /*repeat_ms=*/1000);
  ASSERT_TRUE(started.Wait());

  const bool cancelled = handle.Cancel();
  const bool finished_when_cancelled = finished;
  cancel_returned.Open();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(finished_when_cancelled);
}

TEST(RequestHandleTest, EmptyHandleRefersToNothing) {
  RequestHandle handle;
  EXPECT_TRUE(handle.IsEmpty());
  EXPECT_FALSE(handle.Cancel());
  EXPECT_FALSE(handle.IsCancelled());
  EXPECT_FALSE(handle.IsTriggered());
}

TEST(SchedulerWorkerTest, CallbackMayScheduleOnItsOwnScheduler) {
  Scheduler scheduler;
  Recorder recorder;
  scheduler.Schedule([&] {
    recorder.Add(0);
    scheduler.Schedule(recorder.AddLater(1));
  });
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_EQ(recorder.Values(), (std::vector<int>{0, 1}));
}

std::atomic<int> g_debug_lines{0};

TEST(SchedulerWorkerTest, CallbackThatThrowsDoesNotStopTheWorker) {
  g_debug_lines = 0;
  SetDebugOutputObserverForTesting([](const char*) { ++g_debug_lines; });
  Scheduler scheduler;
  RequestHandle empty_function = scheduler.Schedule(std::function<void()>());
  RequestHandle throwing = scheduler.Schedule([] { throw std::runtime_error("failed"); });
  Recorder recorder;
  scheduler.Schedule(recorder.AddLater(0));
  EXPECT_TRUE(recorder.WaitForCount(1));
  scheduler.Shutdown();
  SetDebugOutputObserverForTesting(nullptr);

  EXPECT_TRUE(empty_function.IsTriggered());
  EXPECT_TRUE(throwing.IsTriggered());
  EXPECT_EQ(g_debug_lines, 2);  // Each failure is reported.
}

TEST(SchedulerWorkerTest, ManyThreadsScheduleConcurrently) {
  Scheduler scheduler;
  Recorder recorder;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        scheduler.Schedule(recorder.AddLater(t * kPerThread + i), static_cast<uint64_t>(i % 3));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  ASSERT_TRUE(recorder.WaitForCount(kThreads * kPerThread));
  std::vector<int> values = recorder.Values();
  std::sort(values.begin(), values.end());
  for (int i = 0; i < kThreads * kPerThread; ++i) ASSERT_EQ(values[i], i);
}

TEST(SchedulerLifecycleTest, NoThreadWithoutWork) {
  Scheduler scheduler;
  EXPECT_FALSE(scheduler.HasWorkerForTesting());
  scheduler.Shutdown();
  EXPECT_FALSE(scheduler.HasWorkerForTesting());
}

TEST(SchedulerLifecycleTest, ShutdownStopsTheWorkerAndIsIdempotent) {
  Scheduler scheduler;
  ASSERT_TRUE(RunAfter(scheduler, 0));
  EXPECT_TRUE(scheduler.HasWorkerForTesting());
  scheduler.Shutdown();
  EXPECT_FALSE(scheduler.HasWorkerForTesting());
  scheduler.Shutdown();
  EXPECT_FALSE(scheduler.HasWorkerForTesting());
}

TEST(SchedulerLifecycleTest, RequestAfterShutdownNeverRuns) {
  struct Case {
    const char* name;
    bool worker_started_before;
  };
  const Case kCases[] = {{"idle scheduler", false}, {"stopped worker", true}};
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    auto probe = std::make_shared<Probe>();
    RequestHandle handle;
    {
      Scheduler scheduler;
      if (test_case.worker_started_before) {
        ASSERT_TRUE(RunAfter(scheduler, 0));
      }
      scheduler.Shutdown();
      handle = scheduler.Schedule(std::make_unique<ProbeCallback>(probe));
      EXPECT_FALSE(scheduler.HasWorkerForTesting());
    }
    EXPECT_EQ(probe->runs, 0);
    EXPECT_TRUE(probe->destroyed);
    EXPECT_FALSE(handle.IsTriggered());
  }
}

TEST(SchedulerLifecycleTest, PendingRequestIsDestroyedWithoutRunning) {
  auto probe = std::make_shared<Probe>();
  RequestHandle handle;
  {
    Scheduler scheduler;
    handle = scheduler.Schedule(std::make_unique<ProbeCallback>(probe), 10000);
    ASSERT_TRUE(RunAfter(scheduler, 0));  // The worker is up and sleeping on the 10 s request.
  }
  EXPECT_EQ(probe->runs, 0);
  EXPECT_TRUE(probe->destroyed);
  EXPECT_FALSE(handle.IsTriggered());
  EXPECT_FALSE(handle.IsCancelled());
}

TEST(SchedulerLifecycleTest, RequestsAlreadyDueRunBeforeTheWorkerStops) {
  Scheduler scheduler;
  BlockedWorker blocked(scheduler);
  auto probe = std::make_shared<Probe>();
  scheduler.Schedule(std::make_unique<ProbeCallback>(probe));
  std::thread stopper([&] { scheduler.Shutdown(); });
  // Shutdown takes the worker out once it has set terminating; wait for that.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (scheduler.HasWorkerForTesting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  blocked.Release();
  stopper.join();
  EXPECT_EQ(probe->runs, 1);
}

}  // namespace
}  // namespace scheduler
}  // namespace cairn
