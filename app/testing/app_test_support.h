#ifndef APP_TESTING_APP_TEST_SUPPORT_H_
#define APP_TESTING_APP_TEST_SUPPORT_H_

// Helpers shared by the tests of the app registry and of the core plugin. Test code only.

#include <filesystem>
#include <string>

#include "app/app.h"
#include "gtest/gtest.h"
#include "heartbeat/testing/heartbeat_test_support.h"

namespace cairn {
namespace testing {

// AppTestEnvironment
//
// Gives one test a process that looks freshly started: no app registered, no library
// registered, an empty temporary folder as the local application data folder, and an empty
// temporary working directory (where the default configuration files are looked for).
// Destruction destroys the apps created meanwhile (their heartbeat jobs finish first), then
// restores the working directory and removes both folders. Create it on the test's thread,
// one at a time.
class AppTestEnvironment {
 public:
  AppTestEnvironment();
  ~AppTestEnvironment();

  AppTestEnvironment(const AppTestEnvironment&) = delete;
  AppTestEnvironment& operator=(const AppTestEnvironment&) = delete;

  // Writes `content` to the file `name` in the temporary working directory.
  void WriteWorkingFile(const std::string& name, const std::string& content) const;

  // The heartbeat file of an app created with an empty package name (identifier "." + name;
  // pass the name already cleaned of the characters the storage removes).
  std::string HeartbeatFile(const std::string& cleaned_name) const {
    return data_folder_.HeartbeatFile(cleaned_name);
  }
  const std::string& data_folder() const { return data_folder_.path(); }

 private:
  heartbeat::testing::TemporaryDataFolder data_folder_;
  std::filesystem::path previous_working_directory_;
  std::filesystem::path working_directory_;
};

// Waits until `app`'s heartbeat jobs queued so far have finished, then reports whether its
// heartbeat file holds today's UTC date (as bytes; the day read before and after the wait both
// count, so a test running over midnight passes).
::testing::AssertionResult HeartbeatRecordedToday(const App& app, const std::string& file);

}  // namespace testing
}  // namespace cairn

#endif  // APP_TESTING_APP_TEST_SUPPORT_H_
