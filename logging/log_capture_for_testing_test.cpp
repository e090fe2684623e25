/*
 * Checks LogCapture through the real logging functions: which lines it records and with what
 * prefix, that output returns to the default sink once it goes out of scope, and that lines logged
 * by several threads at once arrive whole.
 */
#include "logging/testing/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/thread.h"

namespace cairn {
namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LogCaptureTest, RecordsAdmittedLinesWithPrefixesAndRestoresTheDefaultSink) {
  {
    LogCapture capture;
    LogError("Unable to open '%s'.", "");
    // Debug (1) is below the starting level Info (2), so the message is dropped before it reaches
    // a sink.
    LogDebug("dropped");
    // The abort() for an Assert line is in DefaultLogCallback, which is not the sink here, so the
    // test goes on.
    LogAssert("recorded, %s", "not fatal");
    EXPECT_THAT(capture.lines(),
                ElementsAre("ERROR: Unable to open ''.", "ASSERT: recorded, not fatal"));
    capture.Clear();
    EXPECT_THAT(capture.lines(), IsEmpty());
  }
  ::testing::internal::CaptureStdout();
  LogWarning("after the capture");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WARNING: after the capture\n");
}

TEST(LogCaptureTest, KeepsEveryLineFromConcurrentThreadsWhole) {
  LogCapture capture;
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 200;
  struct Worker {
    int id;
  } workers[kThreads];
  std::unique_ptr<Thread> threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    workers[t].id = t;
    threads[t] = Thread::Start(
        [](void* argument) {
          const int id = static_cast<Worker*>(argument)->id;
          for (int i = 0; i < kLinesPerThread; ++i) LogInfo("thread %d line %d", id, i);
        },
        &workers[t]);
  }
  // Joining comes before the lines are read, and keeps `workers` alive for as long as the threads
  // use it.
  for (auto& thread : threads) thread->Join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      expected.insert("INFO: thread " + std::to_string(t) + " line " + std::to_string(i));
    }
  }
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  // The set comparison hides duplicates; the count, 4 * 200 = 800, shows that no line was recorded
  // twice.
  EXPECT_EQ(lines.size(), expected.size());
}

}  // namespace
}  // namespace testing
}  // namespace cairn
