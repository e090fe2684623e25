// Every single I/O failure during every store operation: the N-th call of the file layer fails
// (file_fault_injection.h), with each error the platform gives for that kind of call, for
// N = 1, 2, ... until a run meets no fault. After each, the file holds its old record or the
// new one, whole; the operation reports success exactly when the file holds the new record; a
// failure is logged as an Error naming the file; no temporary file is left; and the operation
// run again without a fault succeeds.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_fault_injection.h"
#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_controller.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/heartbeat_test_support.h"
#include "library_registry/library_registry.h"
#include "logging/log_capture_for_testing.h"
#include "logging/logger.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordOfDays;
using ::testing::StartsWith;

constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";
constexpr char kFileName[] = "heartbeats-__CAIRNAPP_DEFAULT";
constexpr char kAgent[] = "agent-a/1";  // the user agent the fixture registers

StoredHeartbeats Record(const std::string& last_date, const std::vector<std::string>& dates) {
  StoredHeartbeats record;
  record.last_date = last_date;
  if (!dates.empty()) record.dates_by_agent[kAgent] = dates;
  return record;
}

class HeartbeatFaultSweepTest : public ::testing::Test {
 protected:
  // Runs the operation once; true when it reported success.
  using Run = std::function<bool()>;

  // One store operation: the record stored before it (none: the file does not exist), the
  // record it stores, and what a running program has set up before the operation starts.
  // `hands_out`: its success means records were handed to a caller, which the new record no
  // longer holds; then success and the new record must go together, or records are lost.
  // `killed_writer`: a temporary file a killed writer left 10 minutes ago lies beside the file,
  // for the clean-up to remove.
  struct Operation {
    const char* name;
    bool hands_out;
    bool file_exists;
    bool killed_writer;
    StoredHeartbeats old_record;
    StoredHeartbeats new_record;
    std::function<Run(HeartbeatFaultSweepTest& test)> set_up;
  };

  HeartbeatFaultSweepTest() {
    ResetLibraryRegistryForTesting();
    RegisterLibrary("agent-a", "1");
  }
  ~HeartbeatFaultSweepTest() override { ResetLibraryRegistryForTesting(); }

  std::string FilePath() const { return folder_.HeartbeatFile("__CAIRNAPP_DEFAULT"); }

  std::shared_ptr<HeartbeatController> NewController() {
    auto controller = std::make_shared<HeartbeatController>(kIdentifier, logger_, dates_);
    controller->SetClockForTesting([this] { return now_; });
    controller->SetTakeWaitForTesting(120000);  // a slow disk is no time-out here
    return controller;
  }

  // A Take... operation: reports success when it answered; each call comes 30 seconds after
  // the one before, past the rate limit.
  Run Take(std::string (HeartbeatController::*take)()) {
    auto controller = NewController();
    return [this, controller, take] {
      now_ += 30;
      return !((*controller).*take)().empty();
    };
  }

  std::vector<Operation> Operations() {
    const StoredHeartbeats today_stored = Record("2026-03-05", {"2026-03-04", "2026-03-05"});
    return {
        {"write", false, true, true, RecordOfDays(3), RecordOfDays(5),
         [](HeartbeatFaultSweepTest& test) -> Run {
           auto storage = std::make_shared<HeartbeatStorage>(kIdentifier, test.logger_);
           return [storage] { return storage->WriteHeartbeats(RecordOfDays(5)); };
         }},
        {"first write of a new file", false, false, false, StoredHeartbeats(), RecordOfDays(5),
         [](HeartbeatFaultSweepTest& test) -> Run {
           return [&test] {
             const HeartbeatStorage storage(kIdentifier, test.logger_);
             return storage.WriteHeartbeats(RecordOfDays(5));
           };
         }},
        {"heartbeat job", false, true, false, Record("2026-03-04", {"2026-03-04"}),
         Record("2026-03-05", {"2026-03-04", "2026-03-05"}),
         [](HeartbeatFaultSweepTest& test) -> Run {
           auto controller = test.NewController();
           return [&test, controller] {
             controller->LogHeartbeat();
             controller->WaitForQueuedJobsForTesting();
             return testing::ReadRecordFromFile(test.FilePath()) ==
                    Record("2026-03-05", {"2026-03-04", "2026-03-05"});
           };
         }},
        {"payload job", true, true, false, today_stored, Record("2026-03-05", {}),
         [](HeartbeatFaultSweepTest& test) {
           return test.Take(&HeartbeatController::TakeStoredHeartbeatsPayload);
         }},
        {"today's agent job", true, true, false, today_stored, Record("2026-03-05", {"2026-03-04"}),
         [](HeartbeatFaultSweepTest& test) {
           return test.Take(&HeartbeatController::TakeTodaysHeartbeatAgent);
         }},
    };
  }

  // Empties the heartbeat folder (a run that failed may have left anything there) and stores
  // the operation's old record.
  void StoreOldRecord(const Operation& operation) {
    std::filesystem::create_directories(folder_.HeartbeatFolder());
    for (const std::string& name : testing::ListFolder(folder_.HeartbeatFolder())) {
      testing::RemovePath(folder_.HeartbeatFolder() + "/" + name);
    }
    if (operation.file_exists) testing::WriteRecordToFile(FilePath(), operation.old_record);
    if (operation.killed_writer) {
      const std::string left = folder_.HeartbeatFolder() + "/" + KilledWritersFileName();
      testing::WriteFileBytes(left, "partial");
      testing::SetFileAge(left, 600);
    }
  }

  std::string KilledWritersFileName() const {
    return NativeToUtf8(TemporaryFileName(Utf8ToNative(FilePath()), 1, 1));
  }

  // The file holds the old record (for a new file: no file, or an empty one) or the new one,
  // whole; true when it is the new one.
  bool CheckOldOrNewRecord(const Operation& operation) {
    const std::string bytes = testing::ReadFileBytes(FilePath());
    if (!operation.file_exists && bytes.empty()) return false;
    bool verifies = false;
    const StoredHeartbeats stored = testing::ReadRecordFromFile(FilePath(), &verifies);
    EXPECT_TRUE(verifies);
    if (stored == operation.new_record) return true;
    EXPECT_EQ(stored, operation.old_record) << "neither the old record nor the new one";
    return false;
  }

  // Whatever was logged names the file, and a failure logged an Error.
  void CheckLog(bool failed) {
    bool error_logged = false;
    for (const std::string& line : log_.lines()) {
      EXPECT_THAT(line, HasSubstr("'" + FilePath() + "'"));
      if (line.rfind("ERROR: ", 0) == 0) error_logged = true;
    }
    if (failed) {
      EXPECT_TRUE(error_logged) << "a failure without an Error";
    }
  }

  // The heartbeat file and nothing else: no temporary file is left behind but the killed
  // writer's, which a failure may keep from being removed.
  void CheckNoTemporaryFile(const Operation& operation) {
    std::vector<std::string> names = testing::ListFolder(folder_.HeartbeatFolder());
    if (operation.killed_writer) {
      names.erase(std::remove(names.begin(), names.end(), KilledWritersFileName()), names.end());
    }
    if (!operation.file_exists && names.empty()) return;
    EXPECT_THAT(names, ElementsAre(kFileName));
  }

  // Sweeps `operation`; returns the number of failure points, adds the runs made and the kinds
  // of call that failed (by name, once each). With
  // `refused`, every replace is refused as if another program held the file, so each write
  // takes the in-place rewrite.
  int Sweep(const Operation& operation, bool refused, int* runs, std::set<std::string>* kinds) {
    int points = 0;
    for (uint64_t call = 1;; ++call) {
      bool met = false;
      for (size_t error = 0;; ++error) {
        StoreOldRecord(operation);
        const Run set_up = operation.set_up(*this);
        const Run run = [&set_up, refused] {
          if (refused) SetReplaceFailureForTesting(ReplaceFailureForTesting::kRefused);
          const bool reported = set_up();
          SetReplaceFailureForTesting(ReplaceFailureForTesting::kNone);
          return reported;
        };
        log_.Clear();
        ArmFileFaultForTesting(call, error);
        const bool reported = run();
        const InjectedFaultReport fault = DisarmFileFaultForTesting();
        if (!fault.injected) {
          EXPECT_TRUE(reported) << operation.name << " without a fault";
          EXPECT_FALSE(
              testing::FileExists(folder_.HeartbeatFolder() + "/" + KilledWritersFileName()));
          break;
        }
        met = true;
        ++*runs;
        kinds->insert(FileCallName(fault.call));
        SCOPED_TRACE(std::string(operation.name) + (refused ? " in place" : "") + ", call " +
                     std::to_string(call) + " (" + FileCallName(fault.call) + ") fails with " +
                     fault.error_name);
        const bool stored_new = CheckOldOrNewRecord(operation);
        if (operation.hands_out) {
          EXPECT_EQ(reported, stored_new) << "handed out, and what the file holds";
        } else if (reported) {
          EXPECT_TRUE(stored_new) << "success reported, but the new record is not stored";
        }
        CheckLog(!stored_new || !reported);
        // When the replace is refused, the temporary file is removed before the in-place
        // rewrite; a removal that itself fails leaves it, as a killed writer does, for the
        // clean-up of a later write (after five minutes) to remove.
        if (!(refused && fault.call == FileCall::kRemove)) CheckNoTemporaryFile(operation);
        if (!stored_new) {
          log_.Clear();
          EXPECT_TRUE(run()) << "the next run without a fault";
          EXPECT_TRUE(CheckOldOrNewRecord(operation));
          EXPECT_THAT(log_.lines(), Each(Not(StartsWith("ERROR: "))));
          CheckNoTemporaryFile(operation);
        }
        if (error + 1 >= fault.error_count) break;
      }
      if (!met) return points;
      ++points;
    }
  }

  testing::TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
  testing::FixedDateProvider dates_{"2026-03-05"};
  std::time_t now_ = 1772753400;
};

TEST_F(HeartbeatFaultSweepTest, NoSingleFailureLosesAStoredRecord) {
  const ::testing::TestResult& result =
      *::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (const bool refused : {false, true}) {
    for (const Operation& operation : Operations()) {
      const int failures_before = result.total_part_count();
      int runs = 0;
      std::set<std::string> kinds;
      const int points = Sweep(operation, refused, &runs, &kinds);
      EXPECT_GT(points, 0) << operation.name << " met no fault";
      std::string kind_list;
      for (const std::string& kind : kinds) kind_list += (kind_list.empty() ? "" : " ") + kind;
      std::printf("[ fault sweep ] %s%s: %d failure points (%s), %d runs with each error: %s\n",
                  operation.name, refused ? " (replace refused, rewritten in place)" : "", points,
                  kind_list.c_str(), runs,
                  result.total_part_count() == failures_before ? "no stored record lost"
                                                               : "FAILURES, see above");
    }
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
