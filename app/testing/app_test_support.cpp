/*
 * Puts the process-wide state the app tests depend on into a known condition, restores the working
 * directory afterwards, and checks a heartbeat file for the current date. Both registries are
 * emptied at construction and again at destruction, so a test neither inherits apps from an
 * earlier one nor leaves its own behind. The heartbeat check reads the file only after the app's
 * queued jobs have finished.
 */
#include "app/testing/app_test_support.h"

#include <fstream>

#include "app/app_registry.h"
#include "gtest/gtest.h"
#include "heartbeat/date_provider.h"
#include "library_registry/library_registry.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace testing {
namespace {

namespace fs = std::filesystem;

}  // namespace

AppTestEnvironment::AppTestEnvironment() {
  ResetAppRegistryForTesting();
  ResetLibraryRegistryForTesting();
  previous_working_directory_ = fs::current_path();
  working_directory_ = testing::MakeUniqueTemporaryDirectory("app-test-cwd-");
  fs::current_path(working_directory_);
}

AppTestEnvironment::~AppTestEnvironment() {
  // Joins the heartbeat threads before their data folder goes away.
  ResetAppRegistryForTesting();
  ResetLibraryRegistryForTesting();
  // Leave the temporary folder before deleting it: Windows does not remove a process's current
  // directory.
  fs::current_path(previous_working_directory_);
  std::error_code ignored;
  // With an error_code a failed removal is not thrown out of the destructor.
  fs::remove_all(working_directory_, ignored);
}

void AppTestEnvironment::WriteWorkingFile(const std::string& name,
                                          const std::string& content) const {
  std::ofstream out(working_directory_ / name, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << name;
}

::testing::AssertionResult HeartbeatRecordedToday(const App& app, const std::string& file) {
  heartbeat::DateProviderImpl dates;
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
