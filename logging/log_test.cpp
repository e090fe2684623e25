#include "logging/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "logging/testing/log_capture.h"
#include "platform/debug_output.h"
#include "platform/lock_failure.h"
#include "platform/mutex.h"

namespace cairn {
namespace {

// What one piece of code wrote through the default sink: standard output and the debugger
// stream.
struct Outputs {
  std::string standard_output;
  std::vector<std::string> debugger;
};

std::mutex g_debugger_mutex;
std::vector<std::string>* g_debugger_lines = nullptr;  // Guarded by g_debugger_mutex.

Outputs Capture(const std::function<void()>& body) {
  Outputs outputs;
  {
    std::lock_guard<std::mutex> lock(g_debugger_mutex);
    g_debugger_lines = &outputs.debugger;
  }
  SetDebugOutputObserverForTesting([](const char* text) {
    std::lock_guard<std::mutex> lock(g_debugger_mutex);
    if (g_debugger_lines != nullptr) g_debugger_lines->push_back(text);
  });
  ::testing::internal::CaptureStdout();
  body();
  outputs.standard_output = ::testing::internal::GetCapturedStdout();
  SetDebugOutputObserverForTesting(nullptr);
  std::lock_guard<std::mutex> lock(g_debugger_mutex);
  g_debugger_lines = nullptr;
  return outputs;
}

TEST(LogTest, WarningGoesToStandardOutputAndTheDebuggerStream) {
  const Outputs outputs = Capture([] { LogWarning("%s not set in the Cairn config.", "App ID"); });
  EXPECT_EQ(outputs.standard_output, "WARNING: App ID not set in the Cairn config.\n");
  EXPECT_EQ(outputs.debugger,
            std::vector<std::string>{"WARNING: App ID not set in the Cairn config."});
}

TEST(LogTest, EachLevelHasItsPrefix) {
  struct Case {
    LogLevel level;
    const char* line;
  } cases[] = {
      {kLogLevelInfo, "INFO: m 1"},
      {kLogLevelWarning, "WARNING: m 1"},
      {kLogLevelError, "ERROR: m 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outputs outputs = Capture([&] { LogMessage(c.level, "m %d", 1); });
    EXPECT_EQ(outputs.standard_output, std::string(c.line) + "\n");
    EXPECT_EQ(outputs.debugger, std::vector<std::string>{c.line});
  }
  EXPECT_STREQ(LogLevelPrefix(kLogLevelVerbose), "VERBOSE: ");
  EXPECT_STREQ(LogLevelPrefix(kLogLevelDebug), "DEBUG: ");
  EXPECT_STREQ(LogLevelPrefix(kLogLevelAssert), "ASSERT: ");
}

TEST(LogTest, LongMessagesAreCutAt510CharactersOnBothOutputs) {
  std::string message;
  for (int i = 0; i < 600; ++i) message += static_cast<char>('a' + i % 26);
  const Outputs outputs = Capture([&] { LogError("%s", message.c_str()); });
  EXPECT_EQ(outputs.standard_output, "ERROR: " + message.substr(0, 510) + "\n");
  EXPECT_EQ(outputs.debugger, std::vector<std::string>{"ERROR: " + message.substr(0, 510)});
}

TEST(LogTest, MessagesBelowTheInitialLevelAreDropped) {
  ASSERT_EQ(GetLogLevel(), kLogLevelInfo);
  const Outputs outputs = Capture([] {
    LogDebug("debug %d", 1);
    LogMessage(kLogLevelVerbose, "verbose");
  });
  EXPECT_EQ(outputs.standard_output, "");
  EXPECT_TRUE(outputs.debugger.empty());
}

TEST(LogTest, MessageTextIsNeverUsedAsAFormat) {
  const Outputs outputs = Capture([] { LogError("%s", "100%s done %n%d"); });
  EXPECT_EQ(outputs.standard_output, "ERROR: 100%s done %n%d\n");
  EXPECT_EQ(outputs.debugger, std::vector<std::string>{"ERROR: 100%s done %n%d"});
}

TEST(LogTest, WritePlatformLogFormatsForBothOutputs) {
  const Outputs outputs = Capture([] { WritePlatformLog(kLogLevelInfo, "%s=%d", "x", 3); });
  EXPECT_EQ(outputs.standard_output, "INFO: x=3\n");
  EXPECT_EQ(outputs.debugger, std::vector<std::string>{"INFO: x=3"});
}

// Runs in a death-test child: lets the standard-output line reach the checked stream.
void StdoutToStderr() { dup2(2, 1); }

TEST(LogDeathTest, AssertWritesItsLineThenEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StdoutToStderr();
        LogAssert("!existing_app %d", 7);
        LogError("not reached");
      },
      "ASSERT: !existing_app 7");
}

TEST(LogDeathTest, FailedLockWaitIsLoggedAsAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StdoutToStderr();
        Mutex mutex(Mutex::kModeRecursive);
        FailNextLockWaitForTesting();
        mutex.Acquire();
      },
      "ASSERT: ret == \\(\\(\\(\\(DWORD \\)0x00000000L\\) \\) \\+ 0 \\)");
}

// A lock that keeps failing while its failure is being reported (the log lock itself broken):
// the report falls back to the platform's bare one and ends the process, instead of reporting
// the report's failure over and over until the stack runs out.
TEST(LogDeathTest, FailureWhileReportingALockFailureFallsBackToTheBareReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StdoutToStderr();
        Mutex mutex(Mutex::kModeRecursive);
        FailLockWaitsForTesting(kEveryLockWait);
        mutex.Acquire();
      },
      "ASSERT: ret == \\(\\(\\(\\(DWORD \\)0x00000000L\\) \\) \\+ 0 \\)");
}

// The logging facility installs its lock-failure handler while the program starts, as in the
// host (no explicit set-up): the failure reaches the log's sink as an Assert line, and so the
// debugger stream too, instead of the platform's bare report on standard output. Run in a child so that a missing handler (which aborts) fails only this test.
TEST(LogDeathTest, FailedLockWaitGoesThroughTheLogSink) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::LogCapture capture;
        Mutex mutex(Mutex::kModeNonRecursive);
        FailNextLockWaitForTesting();
        mutex.Acquire();  // Reported; the capture keeps the process alive.
        const std::vector<std::string> expected{std::string("ASSERT: ") + kLockWaitFailureText};
        std::exit(capture.lines() == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cairn
