// FlushLog in a child process whose standard output is a fully buffered file: the child logs a
// line, calls FlushLog and ends at once without the C library's own flush (as Windows ends a
// program when the session ends). The line must be in the file.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "logging/log.h"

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

}  // namespace
}  // namespace cairn
