// App::Create of a new name, on the calling thread, against the synchronous file work it cannot
// avoid: AppDataDir("cairn-heartbeat") with create, and creating the app's empty heartbeat file.
// The heartbeat job (read, append today, durable replace of the file) runs on the app's own
// scheduler thread after App::Create has returned; it is timed separately, by waiting for it
// right after App::Create, to show that App::Create does not include it.
//
// The two sides are measured in interleaved rounds in one run, each round on fresh names in a
// temporary data folder; the registry is emptied between rounds with its test hook (untimed),
// which joins the apps' threads. Medians per operation are printed, and the ratio as the median
// of the rounds' ratios (target at most 2.0x). For reference, the start of a bare thread is timed
// too: App::Create starts the app's scheduler thread, which the file work alone does not.
// Logging is silenced.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_options.h"
#include "app/app_registry.h"
#include "library_registry/library_registry.h"
#include "logging/log.h"
#include "platform/app_data_dir.h"
#include "platform/thread.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;
constexpr int kAppsPerRound = 25;

void DiscardLog(cairn::LogLevel, const char*, void*) {}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// App::Create of `name`, then the wait for its heartbeat job. Returns the number of failures.
int MeasureCreate(const cairn::AppOptions& options, const std::string& name,
                  std::vector<double>* create_us, std::vector<double>* job_us) {
  Clock::time_point start = Clock::now();
  cairn::App* app = cairn::App::Create(options, name.c_str());
  create_us->push_back(MicrosecondsSince(start));
  if (app == nullptr) return 1;
  start = Clock::now();
  app->heartbeat_controller()->WaitForQueuedJobsForTesting();
  job_us->push_back(MicrosecondsSince(start));
  return 0;
}

// What App::Create cannot avoid for `name`: the heartbeat folder with create, and a new empty
// file in it. Returns the number of failures.
int MeasureBaseline(const std::string& name, std::vector<double>* baseline_us) {
  const Clock::time_point start = Clock::now();
  std::string error;
  const std::string heartbeat_folder = cairn::AppDataDir("cairn-heartbeat", true, &error);
  std::FILE* file = std::fopen((heartbeat_folder + "/heartbeats-base" + name).c_str(), "ab");
  if (file != nullptr) std::fclose(file);
  baseline_us->push_back(MicrosecondsSince(start));
  return file == nullptr || !error.empty() ? 1 : 0;
}

// For reference: starting one thread, as App::Create does for the app's scheduler (joined
// untimed).
void MeasureThreadStart(std::vector<double>* thread_us) {
  const Clock::time_point start = Clock::now();
  std::unique_ptr<cairn::Thread> thread = cairn::Thread::Start([](void*) {}, nullptr);
  thread_us->push_back(MicrosecondsSince(start));
  thread->Join();
}

}  // namespace

int main() {
  const fs::path folder =
      fs::temp_directory_path() /
      ("app-create-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  cairn::SetLocalAppDataFolderForTesting(folder.string());
  cairn::SetLogCallbackForTesting(&DiscardLog, nullptr);
  cairn::RegisterLibrary("flutter-cairn-core", "3.15.2");
  cairn::RegisterCoreLibraries();

  cairn::AppOptions options;
  options.set_api_key("key");
  options.set_app_id("app");
  options.set_project_id("project");
  options.set_messaging_sender_id("sender");

  std::vector<double> create_us, job_us, baseline_us, thread_us;  // Every app of every round.
  std::vector<double> round_ratios;  // Per round: median App::Create / median baseline.
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    const size_t create_first = create_us.size();
    const size_t baseline_first = baseline_us.size();
    for (int i = 0; i < kAppsPerRound; ++i) {
      const std::string name = "app" + std::to_string(round) + "x" + std::to_string(i);

      // Alternate the order, so that both sides equally often follow the previous job's
      // durable write.
      if (i % 2 == 0) failures += MeasureBaseline(name, &baseline_us);
      failures += MeasureCreate(options, name, &create_us, &job_us);
      if (i % 2 == 1) failures += MeasureBaseline(name, &baseline_us);
      MeasureThreadStart(&thread_us);
    }
    const double round_create =
        Median(std::vector<double>(create_us.begin() + create_first, create_us.end()));
    const double round_baseline =
        Median(std::vector<double>(baseline_us.begin() + baseline_first, baseline_us.end()));
    round_ratios.push_back(round_create / round_baseline);
    cairn::ResetAppRegistryForTesting();
    std::error_code ignored;
    fs::remove_all(folder / "cairn-heartbeat", ignored);
  }

  const double create = Median(create_us);
  const double baseline = Median(baseline_us);
  const double job = Median(job_us);
  std::printf("%d apps, median per app:\n", kRounds * kAppsPerRound);
  std::printf("  App::Create (new name, calling thread)      %8.1f us\n", create);
  std::printf("  folder with create + empty heartbeat file   %8.1f us\n", baseline);
  std::printf("  heartbeat job, waited for after Create      %8.1f us\n", job);
  std::printf("  for reference: starting a thread            %8.1f us\n", Median(thread_us));
  // Each round's two sides ran interleaved, under the same load: the median of the rounds'
  // ratios is the figure that other work on the machine disturbs least.
  std::printf(
      "App::Create / unavoidable file work: %.2fx (median of %d rounds; target at most "
      "2.0x)\n",
      Median(round_ratios), kRounds);
  std::printf("heartbeat job / App::Create: %.2fx (the job is not part of App::Create)\n",
              job / create);

  cairn::SetLogCallbackForTesting(nullptr, nullptr);
  cairn::SetLocalAppDataFolderForTesting("");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (failures != 0) {
    std::printf("%d operations failed\n", failures);
    return 1;
  }
  return 0;
}
