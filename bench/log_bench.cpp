// Cost of a log call below the process-wide level, against the cost of the lock it takes (an
// uncontended recursive Mutex acquire + release), measured in the same run. A dropped message
// should cost little more than that lock: no formatting, no output.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "logging/log.h"
#include "platform/mutex.h"

namespace {

void BM_RecursiveMutexAcquireRelease(benchmark::State& state) {
  cairn::Mutex mutex(cairn::Mutex::kModeRecursive);
  for (auto _ : state) {
    mutex.Acquire();
    mutex.Release();
  }
}

void BM_DroppedLogDebug(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    cairn::LogDebug("dropped message %d of %s", value++, "the benchmark");
  }
}
// The two alternate, several rounds each, so that a burst of load on the machine hits both.
constexpr int kRounds = 5;
constexpr double kMinSecondsPerRound = 0.2;
const bool kRegistered = [] {
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_RecursiveMutexAcquireRelease", BM_RecursiveMutexAcquireRelease)
        ->MinTime(kMinSecondsPerRound);
    benchmark::RegisterBenchmark("BM_DroppedLogDebug", BM_DroppedLogDebug)
        ->MinTime(kMinSecondsPerRound);
  }
  return true;
}();

// Prints the usual table and keeps each benchmark's fastest round (CPU time per iteration, which
// other processes on a shared machine disturb least) for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double per_iteration = run.GetAdjustedCPUTime();
      auto [it, inserted] = fastest_.emplace(run.run_name.function_name, per_iteration);
      if (!inserted) it->second = std::min(it->second, per_iteration);
    }
  }

  double Fastest(const std::string& name) const {
    auto it = fastest_.find(name);
    return it == fastest_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
  }

 private:
  std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double dropped = reporter.Fastest("BM_DroppedLogDebug");
  const double lock = reporter.Fastest("BM_RecursiveMutexAcquireRelease");
  std::printf("dropped log call / recursive lock+unlock = %.2fx (target: at most 1.20x)\n",
              dropped / lock);
  benchmark::Shutdown();
  return 0;
}
