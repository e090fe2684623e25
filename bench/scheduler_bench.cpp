// Scheduler benchmarks, each against a baseline measured in the same run:
//   1. Wake-up latency of a delay-0 request (Schedule until the callback starts on the idle
//      worker) against a bare Semaphore post waking another thread. Target: at most 2.0x.
//   2. Wake-ups of an idle worker whose only request is due in 10 s, counted as the worker
//      thread's voluntary context switches over one second. Target: 0.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/semaphore.h"
#include "scheduler/scheduler.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 400;
constexpr int kWarmUpRounds = 40;  // Run first, not counted.
// Pause between rounds, long enough for the woken thread to go back to sleep.
constexpr std::chrono::microseconds kSettle(300);

double MedianMicroseconds(std::vector<Clock::duration> samples) {
  std::sort(samples.begin(), samples.end());
  return std::chrono::duration<double, std::micro>(samples[samples.size() / 2]).count();
}

struct WakeLatencies {
  double scheduler_us;
  double semaphore_us;
};

// Alternates one scheduler round and one semaphore round, so both see the same machine load.
// Before each round the woken thread has had time to go back to sleep.
WakeLatencies MeasureWakeLatencies() {
  cairn::Semaphore done;
  Clock::time_point started;

  cairn::scheduler::Scheduler scheduler;
  scheduler.Schedule([&] { done.Post(); });  // Starts the worker before measuring.
  done.Wait();

  cairn::Semaphore go;
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    for (;;) {
      go.Wait();
      if (stop) return;
      started = Clock::now();
      done.Post();
    }
  });

  std::vector<Clock::duration> scheduler_samples;
  std::vector<Clock::duration> semaphore_samples;
  for (int i = -kWarmUpRounds; i < kRounds; ++i) {
    std::this_thread::sleep_for(kSettle);
    const Clock::time_point scheduled = Clock::now();
    scheduler.Schedule([&] {
      started = Clock::now();
      done.Post();
    });
    done.Wait();
    if (i >= 0) scheduler_samples.push_back(started - scheduled);

    std::this_thread::sleep_for(kSettle);
    const Clock::time_point posted = Clock::now();
    go.Post();
    done.Wait();
    if (i >= 0) semaphore_samples.push_back(started - posted);
  }
  stop = true;
  go.Post();
  waiter.join();
  return {MedianMicroseconds(scheduler_samples), MedianMicroseconds(semaphore_samples)};
}

// The thread's voluntary context switches, or -1 if they cannot be read.
long VoluntarySwitches(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

long IdleWorkerWakeups() {
  cairn::scheduler::Scheduler scheduler;
  cairn::Semaphore reported;
  std::atomic<long> worker_tid{0};
  scheduler.Schedule([] {}, 10000);
  scheduler.Schedule([&] {
    worker_tid = static_cast<long>(syscall(SYS_gettid));
    reported.Post();
  });
  reported.Wait();
  // Let the worker finish its turn and go to sleep on the 10 s request.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long before = VoluntarySwitches(worker_tid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = VoluntarySwitches(worker_tid);
  if (before < 0 || after < 0) return -1;
  return after - before;
}

}  // namespace

int main() {
  const WakeLatencies latencies = MeasureWakeLatencies();
  std::printf("semaphore wake latency (median of %d): %.1f us\n", kRounds, latencies.semaphore_us);
  std::printf("scheduler wake latency (median of %d): %.1f us\n", kRounds, latencies.scheduler_us);
  std::printf("scheduler wake latency / semaphore wake latency = %.2fx (target at most 2.0x)\n",
              latencies.scheduler_us / latencies.semaphore_us);
  const long wakeups = IdleWorkerWakeups();
  if (wakeups < 0) {
    std::printf("idle worker wake-ups in 1 s: unavailable (no /proc task status)\n");
  } else {
    std::printf("idle worker wake-ups in 1 s with one request due in 10 s = %ld (target 0)\n",
                wakeups);
  }
  return 0;
}
