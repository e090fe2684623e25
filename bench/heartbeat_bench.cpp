// A heartbeat job (LogHeartbeat until the file is replaced, a fresh day each iteration) against
// a bare durable replace of the same bytes: write a temporary file, fsync, rename, fsync the
// folder. The job's time includes everything the store adds around that replace: the file's
// cross-process lock, the read, and the folder scan for stale temporary files. Prints the job's
// time as a ratio of the bare replace's, both measured in this run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "heartbeat/date_provider.h"
#include "heartbeat/heartbeat_controller.h"
#include "library_registry/library_registry.h"
#include "logging/logger.h"
#include "platform/app_data_dir.h"

namespace {

namespace fs = std::filesystem;
using cairn::heartbeat::HeartbeatController;

constexpr char kJobName[] = "BM_HeartbeatJob";
constexpr char kBaselineName[] = "BM_BareReplace";

// A fresh day on every call.
class NextDayProvider : public cairn::heartbeat::DateProvider {
 public:
  std::string GetDate() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return cairn::heartbeat::FormatUtcDate(1767225600 + 86400 * static_cast<std::time_t>(day_));
  }
  void Advance() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++day_;
  }

 private:
  mutable std::mutex mutex_;
  long day_ = 0;
};

fs::path& DataFolder() {
  static fs::path folder;
  return folder;
}

std::string HeartbeatFilePath() {
  return (DataFolder() / "cairn-heartbeat" / "heartbeats-__CAIRNAPP_DEFAULT").string();
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, read);
    std::fclose(file);
  }
  return bytes;
}

void BM_HeartbeatJob(benchmark::State& state) {
  cairn::Logger logger(&cairn::SystemLogger::Get());
  // Days keep counting across repetitions: a day already stored would make the job skip the file.
  static NextDayProvider dates;
  auto controller = std::make_shared<HeartbeatController>(".__CAIRNAPP_DEFAULT", logger, dates);
  // Fill the agent's list to its steady size of 30 dates first.
  for (int i = 0; i < 31; ++i) {
    dates.Advance();
    controller->LogHeartbeat();
    controller->WaitForQueuedJobsForTesting();
  }
  for (auto _ : state) {
    dates.Advance();
    controller->LogHeartbeat();
    controller->WaitForQueuedJobsForTesting();
  }
  state.counters["file_bytes"] = static_cast<double>(ReadBytes(HeartbeatFilePath()).size());
}

void BM_BareReplace(benchmark::State& state) {
  const std::string content = ReadBytes(HeartbeatFilePath());
  const std::string target = (DataFolder() / "baseline").string();
  const std::string temporary = target + ".tmp";
  const std::string folder = DataFolder().string();
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
      state.SkipWithError("bare replace failed");
      break;
    }
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(directory);
    ::close(directory);
  }
  state.counters["file_bytes"] = static_cast<double>(content.size());
}

BENCHMARK(BM_HeartbeatJob)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareReplace)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each benchmark's real time per iteration for the ratio: the median when repetitions are
// asked for, else the single run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  DataFolder() = fs::temp_directory_path() / ("heartbeat-bench-" + std::to_string(::getpid()));
  fs::create_directories(DataFolder());
  cairn::SetLocalAppDataFolderForTesting(DataFolder().string());
  cairn::RegisterCoreLibraries();
  cairn::RegisterLibrary("flutter-cairn-core", "3.15.2");

  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double job = reporter.Time(kJobName);
  const double baseline = reporter.Time(kBaselineName);
  if (job > 0 && baseline > 0) {
    std::printf("heartbeat job / bare replace of the same bytes: %.2fx (target at most 1.5x)\n",
                job / baseline);
  }
  benchmark::Shutdown();

  cairn::SetLocalAppDataFolderForTesting("");
  std::error_code ignored;
  fs::remove_all(DataFolder(), ignored);
  return 0;
}
