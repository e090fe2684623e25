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

std::string HeartbeatController::TakeWithJob(std::time_t* fetch_time,
                                             std::string (HeartbeatController::*job)()) {
  const std::time_t now = clock_();
  if (std::difftime(now, *fetch_time) < kMinSecondsBetweenTakes) return std::string();
  *fetch_time = now;

  // Shared with the job: if the wait times out, the job still finishes into live objects.
  auto result = std::make_shared<std::string>();
  auto done = std::make_shared<Semaphore>();
  try {
    scheduler_.Schedule([this, job, result, done] {
      *result = (this->*job)();
      done->Post();
    });
  } catch (const std::system_error&) {
    // The worker thread could not be started: reported like every other failure here, as an
    // empty answer.
    return std::string();
  }
  if (!done->TimedWait(take_wait_ms_)) return std::string();
  return *result;
}

std::string HeartbeatController::RunPayloadJob() {
  const std::string today = date_provider_.GetDate();
  if (today == payload_taken_date_) return std::string();

  StoredHeartbeats taken;
  const auto result = storage_.UpdateHeartbeats([&](StoredHeartbeats* record) {
    if (record->dates_by_agent.empty()) return false;
    taken = std::move(*record);
    record->last_date = taken.last_date;
    record->dates_by_agent.clear();
    return true;
  });
  if (result != HeartbeatStorage::UpdateResult::kWritten) return std::string();
  payload_taken_date_ = today;
  return CompressAndEncode(BuildHeartbeatJson(taken));
}

std::string HeartbeatController::RunTodayJob() {
  const std::string today = date_provider_.GetDate();
  if (today == payload_taken_date_ || today == today_taken_date_) return std::string();

  std::string agent;
  const auto result = storage_.UpdateHeartbeats([&](StoredHeartbeats* record) {
    for (auto& entry : record->dates_by_agent) {
      auto date = std::find(entry.second.begin(), entry.second.end(), today);
      if (date == entry.second.end()) continue;
      if (entry.first.empty()) return false;
      entry.second.erase(date);  // The agent stays, even with an empty list.
      agent = entry.first;
      return true;
    }
    return false;
  });
  if (result != HeartbeatStorage::UpdateResult::kWritten) return std::string();
  today_taken_date_ = today;
  return agent;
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

}  // namespace heartbeat
}  // namespace cairn
