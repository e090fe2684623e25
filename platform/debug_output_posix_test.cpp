// The debugger stream of the POSIX build: a file named by ORVANE_DEBUG_OUTPUT.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"

namespace cairn {
namespace {

TEST(DebugOutputPosixTest, AppendsOneLinePerTextToTheNamedFile) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("cairn_debug_output_test_" + std::to_string(getpid()) + ".txt");
  std::filesystem::remove(file);
  setenv("ORVANE_DEBUG_OUTPUT", file.c_str(), 1);
  WriteDebugOutput("INFO: one");
  WriteDebugOutput("ERROR: two");
  unsetenv("ORVANE_DEBUG_OUTPUT");
  WriteDebugOutput("nowhere");

  std::ostringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_EQ(content.str(), "INFO: one\nERROR: two\n");
  std::filesystem::remove(file);
}

// Each write opens the file and closes it again: the program never keeps it open (so many
// writes never run out of descriptors, and the file can be moved or removed in between).
TEST(DebugOutputPosixTest, LeavesTheFileClosedAfterEachText) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("cairn_debug_output_closed_test_" + std::to_string(getpid()) + ".txt");
  std::filesystem::remove(file);
  setenv("ORVANE_DEBUG_OUTPUT", file.c_str(), 1);
  WriteDebugOutput("INFO: one");
  WriteDebugOutput("INFO: two");
  unsetenv("ORVANE_DEBUG_OUTPUT");

  const std::string written = std::filesystem::canonical(file).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    EXPECT_NE(target.string(), written) << "descriptor " << entry.path().filename();
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace cairn
