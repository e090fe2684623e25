#ifndef HEARTBEAT_HEARTBEAT_CONTROLLER_H_
#define HEARTBEAT_HEARTBEAT_CONTROLLER_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "heartbeat/date_provider.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/take_hand_off.h"
#include "logging/logger.h"
#include "scheduler/scheduler.h"

namespace cairn {
namespace heartbeat {

// HeartbeatController
//
// Records, at most once per UTC day, that its app was used and under which user agent, in the
// app's heartbeat file (HeartbeatStorage). The file is read and rewritten only by jobs on the
// controller's own scheduler thread, one at a time; the public operations only queue work.
// Each job's read-change-write runs as one HeartbeatStorage::UpdateHeartbeats cycle, under
// the file's cross-process lock, so a second copy of the program never drops this one's entry.
//
// Ownership: created with std::make_shared by the app and shared with whoever asks for it. The
// logger and the date provider are not owned and must outlive the controller. Destruction shuts
// the scheduler down first (a running job finishes, jobs already due still run, later ones are
// dropped), so no job outlives the controller.
//
// Threads: construction, LogHeartbeat and the Take... operations run on any thread other than
// the scheduler's; the Take... operations must be called from one thread at a time.
class HeartbeatController {
 public:
  HeartbeatController(const std::string& identifier, Logger& logger,
                      const DateProvider& date_provider);
  ~HeartbeatController();

  HeartbeatController(const HeartbeatController&) = delete;
  HeartbeatController& operator=(const HeartbeatController&) = delete;

  // Queues the heartbeat job and returns at once. The job stores today's date under the
  // current user agent unless today (or a later day) is already recorded; each agent keeps its
  // 30 latest dates. Storage failures, and a cycle skipped because another process kept the
  // file locked, are logged by the storage and retried by the next call.
  void LogHeartbeat();

  // Takes every stored heartbeat as one encoded payload (compact JSON, gzip, URL-safe base64,
  // at most 1024 characters) and clears the stored lists, at most once per UTC day. Returns
  // empty when called within 30 seconds of the last accepted call, when there is nothing to
  // take, on failure, or when the job does not answer within 300 ms.
  //
  // Nothing is cleared that the caller did not receive (TakeHandOff): a job that answers after
  // the caller stopped waiting leaves the file as it was, for the next call. A caller whose
  // wait ends while the job is already writing the cleared record receives the payload; should
  // that write then fail, the stored heartbeats stay and a later call can take them again.
  std::string TakeStoredHeartbeatsPayload();

  // Takes the user agent under which today's heartbeat was stored and removes that date.
  // Returns empty under the same conditions as TakeStoredHeartbeatsPayload, and also when the
  // stored heartbeats were already taken today The hand-off is the same too:
  // the date is removed only when the caller received the agent.
  std::string TakeTodaysHeartbeatAgent();

  // Stops the controller's jobs for good, for the end of the process: a job that is running
  // finishes (a heartbeat write that has begun is never cut short), jobs already due still run,
  // later ones never run; LogHeartbeat afterwards queues a job that never runs, and the Take...
  // operations return empty. Returns once the scheduler thread has ended. Idempotent.
  // REQUIRES: not called from a job of this controller.
  void StopJobs();

  // Test hooks. WaitForQueuedJobsForTesting returns once every job queued before the call has
  // finished. SetClockForTesting replaces the calendar clock of the 30-second rate limit.
  // SetTakeWaitForTesting replaces the 300 ms wait of the Take... operations.
  void WaitForQueuedJobsForTesting();
  void SetClockForTesting(std::function<std::time_t()> clock);
  void SetTakeWaitForTesting(uint32_t milliseconds);
  // SetTakeJobHookForTesting installs a function the Take... jobs call on the scheduler thread,
  // with the file locked, once they know their answer: kBeforeOffer before handing it to the
  // caller, kBeforeClear after the caller took it and before the cleared record is written.
  enum class TakeJobStage { kBeforeOffer, kBeforeClear };
  void SetTakeJobHookForTesting(std::function<void(TakeJobStage)> hook);
  // SetStopJobsHookForTesting installs a function StopJobs (and destruction) calls, on the
  // stopping thread, once the scheduler has been told to stop and before it waits for the
  // running job. REQUIRES: called on the thread that stops the jobs, before it does.
  void SetStopJobsHookForTesting(std::function<void()> hook);

 private:
  // Jobs, on the scheduler thread. The Take... jobs offer their answer through `hand_off`
  // before clearing anything, and return whether they wrote the cleared record.
  void RunHeartbeatJob();
  bool RunPayloadJob(TakeHandOff& hand_off);
  bool RunTodayJob(TakeHandOff& hand_off);
  using DatesByAgent = decltype(StoredHeartbeats::dates_by_agent);
  // Whether a job's clear took effect: `result` of its cycle, and the dates it offered to the
  // caller (empty when it offered nothing). A failed write is checked against the file.
  bool Cleared(HeartbeatStorage::UpdateResult result, const DatesByAgent& offered) const;
  // Offers `answer` to the caller (calling the test hook around it); false when the caller
  // gave up, and then the job must clear nothing.
  bool OfferToCaller(TakeHandOff& hand_off, const std::string& answer);

  // Rate-limits on *fetch_time, runs `job` on the scheduler thread and waits for its answer.
  std::string TakeWithJob(std::time_t* fetch_time,
                          bool (HeartbeatController::*job)(TakeHandOff& hand_off));

  // Constant after construction.
  HeartbeatStorage storage_;
  scheduler::Scheduler scheduler_;
  const DateProvider& date_provider_;

  // Calling thread of the Take... operations only.
  std::time_t payload_fetch_time_ = 0;
  std::time_t today_fetch_time_ = 0;
  std::function<std::time_t()> clock_;
  uint32_t take_wait_ms_;

  // Scheduler thread only.
  std::function<void(TakeJobStage)> take_job_hook_;  // set before any Take... call
  std::string logged_date_cache_;
  std::string payload_taken_date_;
  std::string today_taken_date_;
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_CONTROLLER_H_
