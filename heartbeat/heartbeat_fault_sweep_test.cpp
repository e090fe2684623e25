// Every I/O failure during every store operation, in two modes: one-shot (the N-th call of the
// file layer fails, the calls after it succeed) and persistent (the N-th call and every one
// after it fail, as on a disk that went away), each with every error the platform gives for
// that kind of call, for N = 1, 2, ... until a run meets no fault (heartbeat/testing/
// file_faults.h). After each, the file holds its old record or the new one, whole; no record
// a caller did not receive is gone; success is reported only when the new record is stored; a
// failure is logged as an Error naming the file; no temporary file is left but one whose
// removal failed; and the operation run again without a fault succeeds. The run without a
// fault makes exactly the kinds of call its operation must make, and flushes what it wrote
// before renaming it or finishing.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_controller.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/file_faults.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "library_registry/library_registry.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"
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

// The kinds of call each operation makes without a fault. Writing: clean-up (list, stat and
// remove a killed writer's file), then the temporary file (create, write, flush, close) renamed
// over the file; refused, the temporary file is removed and the file rewritten in place. A
// job also sets up the lock and reads the file first (open, size, read).
constexpr char kWriteCalls[] = "create write flush close rename remove list stat";
constexpr char kWriteCallsRefused[] = "create write flush close rename remove list stat";
constexpr char kFirstWriteCalls[] = "create write flush close rename list";
constexpr char kFirstWriteCallsRefused[] = "create write flush close rename remove list";
constexpr char kJobCalls[] = "create open write flush close rename list size read lock";
constexpr char kJobCallsRefused[] =
    "create open write flush close rename remove list size read lock";

StoredHeartbeats Record(const std::string& last_date, const std::vector<std::string>& dates) {
  StoredHeartbeats record;
  record.last_date = last_date;
  if (!dates.empty()) record.dates_by_agent[kAgent] = dates;
  return record;
}

// One sweep: a mode, with the replace done or refused, over one operation (by its index in
// Operations()).
struct SweepCase {
  FaultMode mode;
  bool refused;
  size_t operation;
};

// Test names for the operations, in the order of Operations().
constexpr const char* kOperationTestNames[] = {"Write", "FirstWrite", "HeartbeatJob",
                                               "PayloadJob", "TodaysAgentJob"};

std::string SweepName(const SweepCase& sweep) {
  return std::string(sweep.mode == FaultMode::kOneShot ? "OneShot" : "Persistent") +
         (sweep.refused ? "Refused" : "") + kOperationTestNames[sweep.operation];
}

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << SweepName(sweep); }

class HeartbeatFaultSweepTest : public ::testing::TestWithParam<SweepCase> {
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
    // The kinds of call a run without a fault makes (FileCallName, in FileCall order): with
    // the replace done, and refused.
    const char* calls;
    const char* calls_refused;
  };

  // A refused replace is retried without the waits between the retries: a refused sweep
  // makes hundreds of them, and what it checks is what each fault leaves, not how long the
  // store waits (HeartbeatStorageTest's refused cases keep the waits).
  HeartbeatFaultSweepTest() {
    ResetLibraryRegistryForTesting();
    RegisterLibrary("agent-a", "1");
    SetReplaceRetryFirstWaitForTesting(0);
  }
  ~HeartbeatFaultSweepTest() override {
    SetReplaceRetryFirstWaitForTesting(kReplaceRetryFirstWaitMs);
    ResetLibraryRegistryForTesting();
  }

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
         },
         kWriteCalls, kWriteCallsRefused},
        {"first write of a new file", false, false, false, StoredHeartbeats(), RecordOfDays(5),
         [](HeartbeatFaultSweepTest& test) -> Run {
           return [&test] {
             const HeartbeatStorage storage(kIdentifier, test.logger_);
             return storage.WriteHeartbeats(RecordOfDays(5));
           };
         },
         kFirstWriteCalls, kFirstWriteCallsRefused},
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
         },
         kJobCalls, kJobCallsRefused},
        {"payload job", true, true, false, today_stored, Record("2026-03-05", {}),
         [](HeartbeatFaultSweepTest& test) {
           return test.Take(&HeartbeatController::TakeStoredHeartbeatsPayload);
         },
         kJobCalls, kJobCallsRefused},
        {"today's agent job", true, true, false, today_stored, Record("2026-03-05", {"2026-03-04"}),
         [](HeartbeatFaultSweepTest& test) {
           return test.Take(&HeartbeatController::TakeTodaysHeartbeatAgent);
         },
         kJobCalls, kJobCallsRefused},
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

  // The kinds of call a run made, by name, in FileCall order.
  static std::string KindNames(const std::set<FileCall>& kinds) {
    std::string names;
    for (const FileCall kind : kinds) names += (names.empty() ? "" : " ") + std::string(FileCallName(kind));
    return names;
  }

  // The run without a fault: exactly the operation's kinds of call, and every write flushed
  // before the next rename and before the operation ends (a rename or a finished rewrite
  // could otherwise leave unwritten data under the heartbeat file's name).
  void CheckCallsWithoutFault(const Operation& operation, bool refused,
                              const std::vector<FileCall>& met) {
    const std::set<FileCall> kinds(met.begin(), met.end());
    EXPECT_EQ(KindNames(kinds), refused ? operation.calls_refused : operation.calls)
        << operation.name << (refused ? " with the replace refused" : "");
    bool unflushed = false;
    for (const FileCall call : met) {
      if (call == FileCall::kWrite) unflushed = true;
      if (call == FileCall::kFlush) unflushed = false;
      EXPECT_FALSE(call == FileCall::kRename && unflushed)
          << operation.name << ": a rename of data not flushed";
    }
    EXPECT_FALSE(unflushed) << operation.name << ": written data left unflushed";
  }

  // Counts of one sweep.
  struct SweepCounts {
    int points = 0;  // calls that were made to fail
    int runs = 0;    // runs with a fault (each point with each error)
    std::set<FileCall> failed;  // kinds of call that were made to fail
  };

  // Sweeps `operation` in `mode`. With `refused`, every replace is refused as if another
  // program held the file (PlantRenameFailureForTesting), so each write takes the in-place
  // rewrite after its retries.
  SweepCounts Sweep(const Operation& operation, FaultMode mode, bool refused) {
    const bool persistent = mode == FaultMode::kPersistent;
    SweepCounts counts;
    for (uint64_t call = 1;; ++call) {
      bool met = false;
      for (size_t error = 0;; ++error) {
        StoreOldRecord(operation);
        const Run set_up = operation.set_up(*this);
        const Run run = [&set_up, refused] {
          if (refused) PlantRenameFailureForTesting(PlantedRenameFailure::kRefused);
          const bool reported = set_up();
          PlantRenameFailureForTesting(PlantedRenameFailure::kNone);
          return reported;
        };
        log_.Clear();
        ArmFileFaultForTesting(call, error, mode);
        const bool reported = run();
        const InjectedFaultReport fault = DisarmFileFaultForTesting();
        if (!fault.injected) {
          EXPECT_TRUE(reported) << operation.name << " without a fault";
          EXPECT_FALSE(
              testing::FileExists(folder_.HeartbeatFolder() + "/" + KilledWritersFileName()));
          CheckCallsWithoutFault(operation, refused, fault.met);
          break;
        }
        met = true;
        ++counts.runs;
        counts.failed.insert(fault.failed.begin(), fault.failed.end());
        SCOPED_TRACE(std::string(operation.name) + (refused ? " in place" : "") + ", call " +
                     std::to_string(call) + " (" + FileCallName(fault.call) + ")" +
                     (persistent ? " and every later one fail" : " fails") + " with " +
                     fault.error_name);
        const bool stored_new = CheckOldOrNewRecord(operation);
        if (operation.hands_out) {
          // Cleared records went to the caller. Only when a second failure hides whether the
          // clear took effect may the caller receive records that stay, to be taken again.
          if (stored_new) {
            EXPECT_TRUE(reported) << "records cleared but not handed out";
          }
          if (!persistent) {
            EXPECT_EQ(reported, stored_new) << "handed out, and what the file holds";
          }
        } else if (reported) {
          EXPECT_TRUE(stored_new) << "success reported, but the new record is not stored";
        }
        CheckLog(!stored_new || !reported);
        // A temporary file whose removal failed stays, as a killed writer's does, for the
        // clean-up of a later write (after five minutes) to remove.
        const bool removal_failed = fault.failed.count(FileCall::kRemove) != 0;
        if (!removal_failed) CheckNoTemporaryFile(operation);
        // A record handed out but not cleared (a second failure hid whether the clear took
        // effect) stays for the next day's call: that operation is done for today.
        if (!stored_new && !(operation.hands_out && reported)) {
          log_.Clear();
          EXPECT_TRUE(run()) << "the next run without a fault";
          EXPECT_TRUE(CheckOldOrNewRecord(operation));
          EXPECT_THAT(log_.lines(), Each(Not(StartsWith("ERROR: "))));
          if (!removal_failed) CheckNoTemporaryFile(operation);
        }
        if (error + 1 >= fault.error_count) break;
      }
      if (!met) return counts;
      ++counts.points;
    }
  }

  // Sweeps one operation and prints the counts.
  void SweepAndReport(const Operation& operation, FaultMode mode, bool refused) {
    const SweepCounts counts = Sweep(operation, mode, refused);
    EXPECT_GT(counts.points, 0) << operation.name << " met no fault";
    std::printf("[ fault sweep ] %s, %s%s: %d failure points, %d runs (failed: %s): %s\n",
                operation.name, mode == FaultMode::kOneShot ? "one-shot" : "persistent",
                refused ? ", replace refused (rewritten in place)" : "", counts.points,
                counts.runs, KindNames(counts.failed).c_str(),
                HasFailure() ? "FAILURES, see above" : "no stored record lost");
  }

  testing::TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
  testing::FixedDateProvider dates_{"2026-03-05"};
  std::time_t now_ = 1772753400;
};

TEST_P(HeartbeatFaultSweepTest, NoRecordLost) {
  const SweepCase sweep = GetParam();
  const std::vector<Operation> operations = Operations();
  ASSERT_LT(sweep.operation, operations.size());
  SweepAndReport(operations[sweep.operation], sweep.mode, sweep.refused);
}


std::vector<SweepCase> AllSweeps() {
  std::vector<SweepCase> sweeps;
  for (const FaultMode mode : {FaultMode::kOneShot, FaultMode::kPersistent}) {
    for (const bool refused : {false, true}) {
      for (size_t operation = 0; operation < std::size(kOperationTestNames); ++operation) {
        sweeps.push_back({mode, refused, operation});
      }
    }
  }
  return sweeps;
}

// Each sweep is a test of its own, so that the sweeps run side by side.
INSTANTIATE_TEST_SUITE_P(
    , HeartbeatFaultSweepTest, ::testing::ValuesIn(AllSweeps()),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return SweepName(info.param); });

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
