#include "heartbeat/heartbeat_controller.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "heartbeat/heartbeat_json.h"
#include "heartbeat/payload_encoding.h"
#include "library_registry/library_registry.h"
#include "platform/semaphore.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr size_t kMaxDatesPerAgent = 30;
constexpr double kMinSecondsBetweenTakes = 30;
constexpr uint32_t kTakeWaitMs = 300;

std::time_t CalendarNow() { return std::time(nullptr); }

}  // namespace

HeartbeatController::HeartbeatController(const std::string& identifier, Logger& logger,
                                         const DateProvider& date_provider)
    : storage_(identifier, logger),
      date_provider_(date_provider),
      clock_(&CalendarNow),
      take_wait_ms_(kTakeWaitMs) {}

HeartbeatController::~HeartbeatController() { scheduler_.Shutdown(); }

void HeartbeatController::StopJobs() { scheduler_.Shutdown(); }

void HeartbeatController::LogHeartbeat() {
  scheduler_.Schedule([this] { RunHeartbeatJob(); });
}

void HeartbeatController::RunHeartbeatJob() {
  const std::string user_agent = UserAgent();
  const std::string today = date_provider_.GetDate();
  if (!logged_date_cache_.empty() && logged_date_cache_ >= today) return;

  // Read, add and write under the file's lock: a second copy of the program doing the same at
  // this moment then reads what this one wrote instead of dropping it.
  const auto result = storage_.UpdateHeartbeats([&](StoredHeartbeats* record) {
    // Covers a heartbeat written today by an earlier run or another copy, and a clock set back
    // in time.
    if (!record->last_date.empty() && record->last_date >= today) {
      logged_date_cache_ = record->last_date;
      return false;
    }
    record->last_date = today;
    std::vector<std::string>& dates = record->dates_by_agent[user_agent];
    dates.push_back(today);
    if (dates.size() > kMaxDatesPerAgent) {
      dates.erase(dates.begin(), dates.end() - kMaxDatesPerAgent);
    }
    return true;
  });
  if (result == HeartbeatStorage::UpdateResult::kWritten) logged_date_cache_ = today;
}

std::string HeartbeatController::TakeStoredHeartbeatsPayload() {
  return TakeWithJob(&payload_fetch_time_, &HeartbeatController::RunPayloadJob);
}

std::string HeartbeatController::TakeTodaysHeartbeatAgent() {
  return TakeWithJob(&today_fetch_time_, &HeartbeatController::RunTodayJob);
}

std::string HeartbeatController::TakeWithJob(
    std::time_t* fetch_time, bool (HeartbeatController::*job)(TakeHandOff& hand_off)) {
  const std::time_t now = clock_();
  if (std::difftime(now, *fetch_time) < kMinSecondsBetweenTakes) return std::string();
  *fetch_time = now;

  // Shared with the job: if the wait times out, the job still finishes into a live hand-off,
  // which tells it that nobody took its answer.
  auto hand_off = std::make_shared<TakeHandOff>();
  try {
    scheduler_.Schedule([this, job, hand_off] { hand_off->Settle((this->*job)(*hand_off)); });
  } catch (const std::system_error&) {
    // The worker thread could not be started: reported like every other failure here, as an
    // empty answer.
    return std::string();
  }
  return hand_off->Await(take_wait_ms_);
}

bool HeartbeatController::OfferToCaller(TakeHandOff& hand_off, const std::string& answer) {
  if (take_job_hook_) take_job_hook_(TakeJobStage::kBeforeOffer);
  if (!hand_off.Offer(answer)) return false;
  if (take_job_hook_) take_job_hook_(TakeJobStage::kBeforeClear);
  return true;
}

bool HeartbeatController::Cleared(HeartbeatStorage::UpdateResult result,
                                  const DatesByAgent& offered) const {
  if (result == HeartbeatStorage::UpdateResult::kWritten) return true;
  if (offered.empty()) return false;  // nothing was offered, so nothing was cleared
  // The write failed, but one that failed after the in-place rewrite began (see
  // ReplaceFileContent) may have stored the cleared record all the same: the caller must then
  // have the answer, or those dates are gone. Only a file that still holds every offered date
  // shows that nothing was cleared.
  StoredHeartbeats stored;
  if (!storage_.ReadHeartbeats(&stored)) return true;
  for (const auto& entry : offered) {
    const auto agent = stored.dates_by_agent.find(entry.first);
    if (agent == stored.dates_by_agent.end()) return true;
    for (const std::string& date : entry.second) {
      if (std::find(agent->second.begin(), agent->second.end(), date) == agent->second.end()) {
        return true;
      }
    }
  }
  return false;
}

bool HeartbeatController::RunPayloadJob(TakeHandOff& hand_off) {
  const std::string today = date_provider_.GetDate();
  if (today == payload_taken_date_) return false;

  DatesByAgent offered;
  const auto result = storage_.UpdateHeartbeats([&](StoredHeartbeats* record) {
    if (record->dates_by_agent.empty()) return false;
    // An empty payload (too long, or compression failed) is offered too: those lists could
    // never be handed on, and clearing them lets the next days' heartbeats through.
    if (!OfferToCaller(hand_off, CompressAndEncode(BuildHeartbeatJson(*record)))) return false;
    offered = std::move(record->dates_by_agent);
    record->dates_by_agent.clear();  // last_date stays
    return true;
  });
  if (!Cleared(result, offered)) return false;
  payload_taken_date_ = today;
  return true;
}

bool HeartbeatController::RunTodayJob(TakeHandOff& hand_off) {
  const std::string today = date_provider_.GetDate();
  if (today == payload_taken_date_ || today == today_taken_date_) return false;

  DatesByAgent offered;
  const auto result = storage_.UpdateHeartbeats([&](StoredHeartbeats* record) {
    for (auto& entry : record->dates_by_agent) {
      auto date = std::find(entry.second.begin(), entry.second.end(), today);
      if (date == entry.second.end()) continue;
      if (entry.first.empty() || !OfferToCaller(hand_off, entry.first)) return false;
      offered[entry.first].push_back(today);
      entry.second.erase(date);  // The agent stays, even with an empty list.
      return true;
    }
    return false;
  });
  if (!Cleared(result, offered)) return false;
  today_taken_date_ = today;
  return true;
}

void HeartbeatController::WaitForQueuedJobsForTesting() {
  auto done = std::make_shared<Semaphore>();
  scheduler_.Schedule([done] { done->Post(); });
  done->Wait();
}

void HeartbeatController::SetClockForTesting(std::function<std::time_t()> clock) {
  clock_ = std::move(clock);
}

void HeartbeatController::SetTakeWaitForTesting(uint32_t milliseconds) {
  take_wait_ms_ = milliseconds;
}

void HeartbeatController::SetStopJobsHookForTesting(std::function<void()> hook) {
  scheduler_.SetShutdownHookForTesting(std::move(hook));
}

void HeartbeatController::SetTakeJobHookForTesting(std::function<void(TakeJobStage)> hook) {
  take_job_hook_ = std::move(hook);
}

}  // namespace heartbeat
}  // namespace cairn
