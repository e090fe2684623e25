// FlushLog in a child process whose standard output is a fully buffered file: the child logs a
// line, calls FlushLog and ends at once without the C library's own flush (as Windows ends a
// program when the session ends). The line must be in the file. And the per-run log file in a
// child that ends normally (exit) while lines are still buffered: they must be in the file.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logging/log.h"
#include "logging/log_file.h"
#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

// Runs `body` in a child whose standard output is reopened on `path` (a regular file, so fully
// buffered); the child ends with _exit, which discards what stdio still buffers. Returns what
// the file holds.
std::string OutputOfChild(const std::string& path, void (*body)()) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen(path.c_str(), "w", stdout) == nullptr) _exit(2);
    body();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(FlushLogTest, LinesLoggedBeforeItSurviveAnAbruptEnd) {
  const std::string path = ::testing::TempDir() + "flush_log_test_output";
  // Without FlushLog the line is lost: the set-up itself loses nothing it should keep. Under a
  // runtime that writes stdio out at _exit (ThreadSanitizer's ends the process its own way) no
  // missing flush can be seen, so the test has nothing to show there.
  if (!OutputOfChild(path, [] { LogWarning("buffered %d", 1); }).empty()) {
    std::remove(path.c_str());
    GTEST_SKIP() << "this runtime writes buffered output at _exit";
  }
  EXPECT_EQ(OutputOfChild(path,
                          [] {
                            LogWarning("buffered %d", 1);
                            LogError("and %s", "flushed");
                            FlushLog();
                          }),
            "WARNING: buffered 1\nERROR: and flushed\n");
  std::remove(path.c_str());
}

// Lines still in the log file's buffer when the program ends normally (returns from main or
// calls exit) are written out: nobody called FlushLog or StopLogFile.
TEST(LogFileAtExitTest, BufferedLinesReachTheFileAtANormalExit) {
  namespace fs = std::filesystem;
  const fs::path local = testing::MakeUniqueTemporaryDirectory("orvane-log-exit-");
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    SetLocalAppDataFolderForTesting(local.string());
    if (!StartLogFile()) _exit(2);
    LogInfo("buffered %d", 1);
    LogInfo("buffered %d", 2);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(local / "Orvane" / "logs")) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  std::ifstream file(files[0], std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  EXPECT_NE(content.find(" INFO: buffered 1\n"), std::string::npos) << content;
  EXPECT_NE(content.find(" INFO: buffered 2\n"), std::string::npos) << content;
  std::error_code error;
  fs::remove_all(local, error);
}

}  // namespace
}  // namespace cairn
