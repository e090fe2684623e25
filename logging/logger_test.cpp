/*
 * Checks which messages pass the level of a Logger and then that of its parent. Three tests run
 * against SystemLogger and read the resulting lines from a LogCapture. The last one uses a
 * RecordingLogger as the parent, which shows exactly what reaches WriteV.
 */
#include "logging/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/testing/log_capture.h"

namespace cairn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LoggerTest, AppLoggerAtVerboseIsFilteredByTheProcessLevel) {
  testing::LogCapture capture;
  Logger logger(&SystemLogger::Get(), kLogLevelVerbose);
  logger.LogError("Unable to open '%s'.", "");
  // The logger's own Verbose level admits this; Logger::WriteV then drops it, as Debug is below
  // the process level, Info.
  logger.LogDebug("dropped %d", 1);
  logger.LogMessage(kLogLevelVerbose, "dropped");
  logger.LogInfo("kept %d", 2);
  EXPECT_THAT(capture.lines(), ElementsAre("ERROR: Unable to open ''.", "INFO: kept 2"));
}

TEST(LoggerTest, AppLoggerLevelFiltersBeforeTheProcessLevel) {
  testing::LogCapture capture;
  Logger logger(&SystemLogger::Get(), kLogLevelError);
  logger.LogWarning("dropped");
  logger.LogError("kept");
  logger.SetLevel(kLogLevelInfo);
  EXPECT_EQ(logger.GetLevel(), kLogLevelInfo);
  logger.LogInfo("kept too");
  EXPECT_THAT(capture.lines(), ElementsAre("ERROR: kept", "INFO: kept too"));
}

TEST(LoggerTest, SystemLoggerLevelIsTheProcessLevel) {
  testing::LogCapture capture;
  SystemLogger& system = SystemLogger::Get();
  ASSERT_EQ(system.GetLevel(), kLogLevelInfo);
  system.SetLevel(kLogLevelDebug);
  EXPECT_EQ(GetLogLevel(), kLogLevelDebug);
  LogDebug("process %d", 1);
  Logger(&system, kLogLevelVerbose).LogDebug("app %d", 2);
  // The level is process-wide and outlives this test, while other tests count on Info.
  system.SetLevel(kLogLevelInfo);
  LogDebug("dropped again");
  EXPECT_THAT(capture.lines(), ElementsAre("DEBUG: process 1", "DEBUG: app 2"));
}

// A logger that records what reaches WriteV, to show what the level functions forward.
class RecordingLogger : public LoggerBase {
 public:
  void SetLevel(LogLevel level) override { level_ = level; }
  LogLevel GetLevel() const override { return level_; }
  void WriteV(LogLevel level, const char* format, va_list args) override {
    char text[64];
    // Text beyond 63 characters is cut, since the buffer also holds the terminating null.
    std::vsnprintf(text, sizeof text, format, args);
    written.push_back(std::string(LogLevelPrefix(level)) + text);
  }

  std::vector<std::string> written;

 private:
  // WriteV above does not check this level; Logger::WriteV reads it through GetLevel(), so a
  // child's Info message never arrives.
  LogLevel level_ = kLogLevelWarning;
};

TEST(LoggerTest, ChildForwardsOnlyWhatItsParentAdmits) {
  RecordingLogger parent;
  Logger child(&parent, kLogLevelVerbose);
  child.LogInfo("below the parent");
  child.LogWarning("w %d", 1);
  child.LogAssert("a %s", "x");
  EXPECT_THAT(parent.written, ElementsAre("WARNING: w 1", "ASSERT: a x"));
  child.SetLevel(kLogLevelAssert);
  child.LogError("below the child");
  // The parent at Warning would admit an Error, so the unchanged list shows that the child's own
  // level, now Assert, stopped it.
  EXPECT_THAT(parent.written, ElementsAre("WARNING: w 1", "ASSERT: a x"));
}

}  // namespace
}  // namespace cairn
