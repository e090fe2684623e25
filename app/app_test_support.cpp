/*
 * Gives app tests a clean process state and a private working folder, and offers a check that an
 * app's heartbeat reached its file. The constructor empties both registries and moves into a new
 * folder; the destructor empties them again before it moves back and deletes it.
 */
#include "app/app_test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>

#include "app/app_registry.h"
#include "gtest/gtest.h"
#include "heartbeat/date_provider.h"
#include "library_registry/library_registry.h"

namespace cairn {
namespace testing {
namespace {

namespace fs = std::filesystem;

// Keeps folder names distinct when two environments read the same clock tick.
std::atomic<int> folder_counter{0};

}  // namespace

AppTestEnvironment::AppTestEnvironment() {
  ResetAppRegistryForTesting();
  ResetLibraryRegistryForTesting();
  previous_working_directory_ = fs::current_path();
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  working_directory_ = fs::temp_directory_path() / ("app-test-cwd-" + std::to_string(ticks) + "-" +
                                                    std::to_string(folder_counter.fetch_add(1)));
  fs::create_directories(working_directory_);
  fs::current_path(working_directory_);
}

AppTestEnvironment::~AppTestEnvironment() {
  // Joins the heartbeat threads before their data folder goes away.
  ResetAppRegistryForTesting();
  ResetLibraryRegistryForTesting();
  fs::current_path(previous_working_directory_);
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(working_directory_, ignored);
}

void AppTestEnvironment::WriteWorkingFile(const std::string& name,
                                          const std::string& content) const {
  std::ofstream out(working_directory_ / name, std::ios::binary | std::ios::trunc);
  out << content;
  // A fatal failure returns from this helper only; the calling test carries on.
  ASSERT_TRUE(out.good()) << name;
}

::testing::AssertionResult HeartbeatRecordedToday(const App& app, const std::string& file) {
  heartbeat::DateProviderImpl dates;
  // UTC midnight may pass during the wait, so the date on either side of it is accepted.
  const std::string before = dates.GetDate();
  app.heartbeat_controller()->WaitForQueuedJobsForTesting();
  const std::string after = dates.GetDate();
  const std::string bytes = heartbeat::testing::ReadFileBytes(file);
  if (bytes.find(before) != std::string::npos || bytes.find(after) != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << file << " (" << bytes.size() << " bytes) does not hold " << after;
}

}  // namespace testing
}  // namespace cairn
