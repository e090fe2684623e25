// Cost of a written log line with this run's log file on, against the same line with the file
// off, measured in the same run. Target: at most 2x.
//
// Both write through the default sink, whose standard output goes to /dev/null here (as a
// host started from the Start menu has no console); the table and the ratio go to standard
// error. The file stops at 5 MiB, after which a line would cost less, so the file-on benchmark
// starts a new file, in a new folder, every kLinesPerFile lines, outside the timed part.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <string>

#include "logging/log.h"
#include "logging/log_file.h"
#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerFile = 20000;  // About 2 MB of lines: well within the limit.

void LogOneLine(int value) {
  cairn::LogInfo("heartbeat of app %s scheduled, %d stored, next in %d s", "__CAIRNAPP_DEFAULT",
                 value, 86400);
}

void BM_WrittenLogLineFileOff(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) LogOneLine(value++);
}

void BM_WrittenLogLineFileOn(benchmark::State& state) {
  fs::path folder;
  auto start_file = [&folder] {
    cairn::StopLogFile();
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
    folder = cairn::testing::MakeUniqueTemporaryDirectory("orvane-log-bench-");
    cairn::SetLocalAppDataFolderForTesting(folder.string());
    cairn::StartLogFile();
  };
  start_file();
  int value = 0;
  for (auto _ : state) {
    LogOneLine(value++);
    if (value % kLinesPerFile == 0) {
      state.PauseTiming();
      start_file();
      state.ResumeTiming();
    }
  }
  cairn::StopLogFile();
  cairn::SetLocalAppDataFolderForTesting("");
  std::error_code error;
  fs::remove_all(folder, error);
}

// The two alternate, several rounds each, so that a burst of load on the machine hits both.
constexpr int kRounds = 5;
constexpr double kMinSecondsPerRound = 0.2;
const bool kRegistered = [] {
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_WrittenLogLineFileOff", BM_WrittenLogLineFileOff)
        ->MinTime(kMinSecondsPerRound);
    benchmark::RegisterBenchmark("BM_WrittenLogLineFileOn", BM_WrittenLogLineFileOn)
        ->MinTime(kMinSecondsPerRound);
  }
  return true;
}();

// Prints the usual table and keeps each benchmark's fastest round (CPU time per iteration).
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
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  RatioReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double off = reporter.Fastest("BM_WrittenLogLineFileOff");
  const double on = reporter.Fastest("BM_WrittenLogLineFileOn");
  std::fprintf(stderr, "written log line, file on / file off = %.2fx (target: at most 2x)\n",
               on / off);
  benchmark::Shutdown();
  return 0;
}
