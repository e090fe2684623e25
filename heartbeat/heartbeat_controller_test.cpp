#include "heartbeat/heartbeat_controller.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_io.h"
#include "heartbeat/payload_encoding.h"
#include "heartbeat/testing/file_faults.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "library_registry/library_registry.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"
#include "platform/semaphore.h"

namespace cairn {
namespace heartbeat {
namespace {

using testing::ConsecutiveDates;
using ::testing::ElementsAre;
using testing::FixedDateProvider;
using ::testing::IsEmpty;
using testing::ReadRecordFromFile;
using testing::TemporaryDataFolder;
using testing::WriteRecordToFile;

constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";
constexpr char kAgent[] = "agent-a/1";  // the user agent the fixture registers

StoredHeartbeats Record(const std::string& last_date,
                        std::map<std::string, std::vector<std::string>> dates_by_agent) {
  StoredHeartbeats record;
  record.last_date = last_date;
  record.dates_by_agent.insert(dates_by_agent.begin(), dates_by_agent.end());
  return record;
}

class HeartbeatControllerTest : public ::testing::Test {
 protected:
  HeartbeatControllerTest() {
    ResetLibraryRegistryForTesting();
    RegisterLibrary("agent-a", "1");
  }
  ~HeartbeatControllerTest() override { ResetLibraryRegistryForTesting(); }

  std::string FilePath() const { return folder_.HeartbeatFile("__CAIRNAPP_DEFAULT"); }

  // A new controller, as in a new run of the program. The Take... operations wait without
  // a practical limit, so slow disks cannot turn an answer into a time-out.
  std::shared_ptr<HeartbeatController> NewController() {
    auto controller = std::make_shared<HeartbeatController>(kIdentifier, logger_, dates_);
    controller->SetClockForTesting([this] { return now_; });
    controller->SetTakeWaitForTesting(120000);
    return controller;
  }

  static void LogHeartbeatAndWait(HeartbeatController& controller) {
    controller.LogHeartbeat();
    controller.WaitForQueuedJobsForTesting();
  }

  TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
  FixedDateProvider dates_{"2026-03-05"};
  std::time_t now_ = 1772753400;
};

TEST_F(HeartbeatControllerTest, FirstHeartbeatOfTheDay) {
  auto controller = NewController();
  LogHeartbeatAndWait(*controller);
  EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-03-05", {{kAgent, {"2026-03-05"}}}));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatControllerTest, StoredDatesDecideWhatIsWritten) {
  std::vector<std::string> thirty = ConsecutiveDates(30);
  std::vector<std::string> capped(thirty.begin() + 1, thirty.end());
  capped.push_back("2026-03-05");
  const std::vector<std::string> other_31 = ConsecutiveDates(31);

  const struct {
    const char* name;
    StoredHeartbeats stored;
    StoredHeartbeats expected;
  } cases[] = {
      {"a new day appends", Record("2026-03-04", {{kAgent, {"2026-03-04"}}}),
       Record("2026-03-05", {{kAgent, {"2026-03-04", "2026-03-05"}}})},
      {"thirty dates keep the latest thirty, other agents untouched",
       Record("2026-01-31", {{kAgent, thirty}, {"other/9", other_31}}),
       Record("2026-03-05", {{kAgent, capped}, {"other/9", other_31}})},
      {"a new agent gets its own list", Record("2026-03-01", {{"other/9", {"2026-03-01"}}}),
       Record("2026-03-05", {{kAgent, {"2026-03-05"}}, {"other/9", {"2026-03-01"}}})},
      {"today already written by an earlier run",
       Record("2026-03-05", {{"other/9", {"2026-03-05"}}}),
       Record("2026-03-05", {{"other/9", {"2026-03-05"}}})},
      {"clock set back", Record("2026-04-01", {{kAgent, {"2026-04-01"}}}),
       Record("2026-04-01", {{kAgent, {"2026-04-01"}}})},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    auto controller = NewController();
    WriteRecordToFile(FilePath(), test_case.stored);
    const std::string before = testing::ReadFileBytes(FilePath());
    LogHeartbeatAndWait(*controller);
    EXPECT_EQ(ReadRecordFromFile(FilePath()), test_case.expected);
    if (test_case.stored == test_case.expected) {
      EXPECT_EQ(testing::ReadFileBytes(FilePath()), before);  // not rewritten
    }
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Once the day is known to be recorded, jobs do not touch the file: with the file gone, a job
// that read it would log.
TEST_F(HeartbeatControllerTest, RecordedDayIsCachedForTheRun) {
  auto controller = NewController();
  LogHeartbeatAndWait(*controller);
  testing::RemovePath(FilePath());
  RegisterLibrary("agent-b", "2");  // the user agent changes; the day stays recorded
  LogHeartbeatAndWait(*controller);
  EXPECT_FALSE(testing::FileExists(FilePath()));
  EXPECT_THAT(log_.lines(), IsEmpty());

  dates_.SetDate("2026-03-06");
  LogHeartbeatAndWait(*controller);
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Unable to open '" + FilePath() + "' for reading."));
}

TEST_F(HeartbeatControllerTest, StoredLaterDateIsCached) {
  auto controller = NewController();
  WriteRecordToFile(FilePath(), Record("2026-03-10", {{kAgent, {"2026-03-10"}}}));
  LogHeartbeatAndWait(*controller);
  testing::RemovePath(FilePath());

  dates_.SetDate("2026-03-10");  // up to the stored date: answered from the cache
  LogHeartbeatAndWait(*controller);
  EXPECT_THAT(log_.lines(), IsEmpty());

  dates_.SetDate("2026-03-11");  // past it: the file is read again
  LogHeartbeatAndWait(*controller);
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Unable to open '" + FilePath() + "' for reading."));
}

TEST_F(HeartbeatControllerTest, TooLargeFileIsNeverWritten) {
  auto controller = NewController();
  const std::string large(512001, 'x');
  testing::WriteFileBytes(FilePath(), large);
  LogHeartbeatAndWait(*controller);
  LogHeartbeatAndWait(*controller);
  EXPECT_EQ(testing::ReadFileBytes(FilePath()), large);
  const std::string line = "ERROR: '" + FilePath() + "' is too large to read.";
  EXPECT_THAT(log_.lines(), ElementsAre(line, line));
}

TEST_F(HeartbeatControllerTest, FailedWriteIsRetriedByTheNextHeartbeat) {
  auto controller = NewController();
  PlantRenameFailureForTesting(PlantedRenameFailure::kFailed);
  LogHeartbeatAndWait(*controller);
  PlantRenameFailureForTesting(PlantedRenameFailure::kNone);
  EXPECT_EQ(testing::ReadFileBytes(FilePath()), "");

  LogHeartbeatAndWait(*controller);
  EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-03-05", {{kAgent, {"2026-03-05"}}}));
}

// Destruction right behind LogHeartbeat: the job either ran whole before the scheduler stopped
// or never started; it never runs against a destroyed controller.
TEST_F(HeartbeatControllerTest, DestructionRightAfterLogHeartbeat) {
  for (int run = 0; run < 20; ++run) {
    auto controller = NewController();
    testing::WriteFileBytes(FilePath(), "");
    controller->LogHeartbeat();
    controller.reset();
    const std::string bytes = testing::ReadFileBytes(FilePath());
    if (!bytes.empty()) {
      EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-03-05", {{kAgent, {"2026-03-05"}}}));
    }
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatControllerTest, PayloadIsTakenOncePerDay) {
  const std::string agent =
      "cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 cairn-cpp-buildsrc/github_action_built "
      "cairn-cpp-os/windows cairn-cpp-stl/MD flutter-cairn-core/3.15.2";
  const StoredHeartbeats stored = Record("2026-12-13", {{agent, {"2026-12-12", "2026-12-13"}}});
  dates_.SetDate("2026-12-13");
  auto controller = NewController();
  WriteRecordToFile(FilePath(), stored);

  std::string json;
  ASSERT_TRUE(DecodePayload(controller->TakeStoredHeartbeatsPayload(), &json));
  EXPECT_EQ(json, "{\"heartbeats\":[{\"agent\":\"" + agent +
                      "\",\"dates\":[\"2026-12-12\",\"2026-12-13\"]}],\"version\":\"2\"}");
  EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-12-13", {}));

  // Later the same day: already taken, the file is left alone.
  WriteRecordToFile(FilePath(), stored);
  now_ += 31;
  EXPECT_EQ(controller->TakeStoredHeartbeatsPayload(), "");
  EXPECT_EQ(ReadRecordFromFile(FilePath()), stored);
  now_ += 31;
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "");
  EXPECT_EQ(ReadRecordFromFile(FilePath()), stored);

  // The next day it is taken again.
  dates_.SetDate("2026-12-14");
  now_ += 31;
  EXPECT_NE(controller->TakeStoredHeartbeatsPayload(), "");
  EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-12-13", {}));
}

TEST_F(HeartbeatControllerTest, TakesAreRateLimitedTo30Seconds) {
  const StoredHeartbeats stored = Record("2026-03-05", {{kAgent, {"2026-03-05"}}});
  auto controller = NewController();
  EXPECT_EQ(controller->TakeStoredHeartbeatsPayload(), "");  // accepted, nothing stored
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "");

  WriteRecordToFile(FilePath(), stored);
  now_ += 29;  // refused without scheduling anything
  EXPECT_EQ(controller->TakeStoredHeartbeatsPayload(), "");
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "");
  controller->WaitForQueuedJobsForTesting();
  EXPECT_EQ(ReadRecordFromFile(FilePath()), stored);

  now_ += 1;  // 30 seconds after the accepted calls
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), kAgent);
  WriteRecordToFile(FilePath(), stored);
  EXPECT_NE(controller->TakeStoredHeartbeatsPayload(), "");
}

TEST_F(HeartbeatControllerTest, TodaysAgentIsTakenFromTheAgentHoldingToday) {
  auto controller = NewController();
  WriteRecordToFile(FilePath(), Record("2026-03-05", {{"A/1", {"2026-03-01", "2026-03-04"}},
                                                      {"B/2", {"2026-03-04", "2026-03-05"}}}));
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "B/2");
  EXPECT_EQ(ReadRecordFromFile(FilePath()),
            Record("2026-03-05", {{"A/1", {"2026-03-01", "2026-03-04"}}, {"B/2", {"2026-03-04"}}}));

  // Taken today: a later call leaves the file alone even when today is stored again.
  WriteRecordToFile(FilePath(), Record("2026-03-05", {{"B/2", {"2026-03-05"}}}));
  now_ += 30;
  EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "");
  EXPECT_EQ(ReadRecordFromFile(FilePath()), Record("2026-03-05", {{"B/2", {"2026-03-05"}}}));
}

TEST_F(HeartbeatControllerTest, TodaysAgentNotTakenWhenNoneOrEmpty) {
  const StoredHeartbeats cases[] = {
      Record("2026-03-05", {{"A/1", {"2026-03-04"}}}),  // nobody holds today
      Record("2026-03-05", {{"", {"2026-03-05"}}}),     // only an empty agent holds it
  };
  for (const StoredHeartbeats& stored : cases) {
    auto controller = NewController();
    WriteRecordToFile(FilePath(), stored);
    EXPECT_EQ(controller->TakeTodaysHeartbeatAgent(), "");
    EXPECT_EQ(ReadRecordFromFile(FilePath()), stored);
  }
}

// A gate the Take... jobs stop at, at one stage, until the test opens it; it stays open.
class JobGate {
 public:
  explicit JobGate(HeartbeatController::TakeJobStage stage) : stage_(stage) {}
  std::function<void(HeartbeatController::TakeJobStage)> Hook() {
    return [this](HeartbeatController::TakeJobStage stage) {
      if (stage != stage_) return;
      gate_.Wait();
      gate_.Post();
    };
  }
  void Open() { gate_.Post(); }

 private:
  const HeartbeatController::TakeJobStage stage_;
  Semaphore gate_;
};

using TakeOperation = std::string (HeartbeatController::*)();

// Both Take... operations over the same stored record: what each answers, and the record it
// leaves when it clears.
const struct TakeCase {
  const char* name;
  TakeOperation take;
  StoredHeartbeats cleared;
} kTakeCases[] = {
    {"payload", &HeartbeatController::TakeStoredHeartbeatsPayload, Record("2026-03-05", {})},
    {"today's agent", &HeartbeatController::TakeTodaysHeartbeatAgent,
     Record("2026-03-05", {{kAgent, {"2026-03-04"}}})},
};

// The job answers only after the caller gave up (the 300 ms of a real call here): nothing was
// handed to anyone, so nothing is cleared, and the next call takes it all.
TEST_F(HeartbeatControllerTest, AnswerAfterTheCallerGaveUpClearsNothing) {
  const StoredHeartbeats stored = Record("2026-03-05", {{kAgent, {"2026-03-04", "2026-03-05"}}});
  for (const TakeCase& test_case : kTakeCases) {
    SCOPED_TRACE(test_case.name);
    JobGate gate(HeartbeatController::TakeJobStage::kBeforeOffer);
    auto controller = NewController();
    controller->SetTakeJobHookForTesting(gate.Hook());
    controller->SetTakeWaitForTesting(300);
    WriteRecordToFile(FilePath(), stored);
    const std::string before = testing::ReadFileBytes(FilePath());

    EXPECT_EQ(((*controller).*test_case.take)(), "");
    gate.Open();
    controller->WaitForQueuedJobsForTesting();
    EXPECT_EQ(testing::ReadFileBytes(FilePath()), before);

    now_ += 30;
    controller->SetTakeWaitForTesting(120000);
    EXPECT_NE(((*controller).*test_case.take)(), "");
    EXPECT_EQ(ReadRecordFromFile(FilePath()), test_case.cleared);
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// A clear that fails while the caller still waits answers empty, as nothing was taken; the
// next call takes the records the same day.
TEST_F(HeartbeatControllerTest, FailedClearAnswersEmptyAndLeavesTheRecords) {
  const StoredHeartbeats stored = Record("2026-03-05", {{kAgent, {"2026-03-04", "2026-03-05"}}});
  for (const TakeCase& test_case : kTakeCases) {
    SCOPED_TRACE(test_case.name);
    log_.Clear();
    auto controller = NewController();
    WriteRecordToFile(FilePath(), stored);
    PlantRenameFailureForTesting(PlantedRenameFailure::kFailed);
    EXPECT_EQ(((*controller).*test_case.take)(), "");
    PlantRenameFailureForTesting(PlantedRenameFailure::kNone);
    EXPECT_EQ(ReadRecordFromFile(FilePath()), stored);
    EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Failed to write '" + FilePath() + "'."));

    now_ += 30;
    EXPECT_NE(((*controller).*test_case.take)(), "");
    EXPECT_EQ(ReadRecordFromFile(FilePath()), test_case.cleared);
  }
}

// A date provider that tells when a job has asked for the date (so the job has begun), and
// answers only once the test opens the gate; it stays open.
class GatedDateProvider : public DateProvider {
 public:
  std::string GetDate() const override {
    asked_.Post();
    gate_.Wait();
    gate_.Post();
    return "2026-03-05";
  }
  void Open() { gate_.Post(); }
  void WaitUntilAsked() { asked_.Wait(); }

 private:
  mutable Semaphore gate_;
  mutable Semaphore asked_;
};

// StopJobs while the heartbeat job runs: it returns only once that job has written the file
// whole, and a heartbeat logged afterwards never runs. The job is let go only once StopJobs
// has told the scheduler to stop, so a StopJobs that did not wait for it would return with
// the file unwritten.
TEST_F(HeartbeatControllerTest, StopJobsFinishesTheRunningJobAndRunsNoLaterOne) {
  GatedDateProvider gated;
  Semaphore stopping;  // outlives the controller, whose destruction calls the hook too
  auto controller = std::make_shared<HeartbeatController>(kIdentifier, logger_, gated);
  controller->SetStopJobsHookForTesting([&stopping] { stopping.Post(); });
  controller->LogHeartbeat();
  gated.WaitUntilAsked();
  std::thread opener([&stopping, &gated] {
    stopping.Wait();
    gated.Open();
  });
  controller->StopJobs();
  const StoredHeartbeats written = ReadRecordFromFile(FilePath());
  stopping.Post();  // lets the opener end should StopJobs not have stopped the scheduler
  opener.join();
  EXPECT_EQ(written, Record("2026-03-05", {{kAgent, {"2026-03-05"}}}));

  testing::WriteFileBytes(FilePath(), "");
  controller->LogHeartbeat();
  controller->StopJobs();
  controller.reset();
  EXPECT_EQ(testing::ReadFileBytes(FilePath()), "");
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
