#ifndef HEARTBEAT_TESTING_HEARTBEAT_TEST_SUPPORT_H_
#define HEARTBEAT_TESTING_HEARTBEAT_TEST_SUPPORT_H_

// Helpers shared by the heartbeat tests. Test code only.

#include <mutex>
#include <string>
#include <vector>

#include "heartbeat/date_provider.h"
#include "heartbeat/stored_heartbeats.h"

namespace cairn {
namespace heartbeat {
namespace testing {

// A fresh, empty folder that stands in for the local application data folder while the object
// lives (SetLocalAppDataFolderForTesting); removed with everything in it afterwards.
class TemporaryDataFolder {
 public:
  TemporaryDataFolder();
  ~TemporaryDataFolder();

  TemporaryDataFolder(const TemporaryDataFolder&) = delete;
  TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

  const std::string& path() const { return path_; }
  // The heartbeat folder inside it, as the storage names it.
  std::string HeartbeatFolder() const { return path_ + "/cairn-heartbeat"; }
  // The heartbeat file path the storage builds for the file name "heartbeats-<cleaned>".
  std::string HeartbeatFile(const std::string& cleaned_identifier) const {
    return HeartbeatFolder() + "/heartbeats-" + cleaned_identifier;
  }

 private:
  std::string path_;
};

// A date provider whose date the test sets. Thread-safe.
class FixedDateProvider : public DateProvider {
 public:
  explicit FixedDateProvider(std::string date) : date_(std::move(date)) {}
  void SetDate(const std::string& date) {
    std::lock_guard<std::mutex> lock(mutex_);
    date_ = date;
  }
  std::string GetDate() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return date_;
  }

 private:
  mutable std::mutex mutex_;
  std::string date_;
};

// File helpers over UTF-8 (here: ASCII) paths.
bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);  // empty when missing
void WriteFileBytes(const std::string& path, const std::string& bytes);
void RemovePath(const std::string& path);
// Sets the modification time of `path` to `seconds` before now.
void SetFileAge(const std::string& path, int seconds);
// Names of the entries in `folder`, sorted, without the store's lock file (".heartbeat-locks").
std::vector<std::string> ListFolder(const std::string& folder);

// The record a heartbeat file holds (empty when it does not verify); `verifies` tells which.
StoredHeartbeats ReadRecordFromFile(const std::string& path, bool* verifies = nullptr);
void WriteRecordToFile(const std::string& path, const StoredHeartbeats& record);

// A record with `count` ConsecutiveDates under each of two agents, last_date the latest.
StoredHeartbeats RecordOfDays(int count);

// `count` consecutive dates starting at 2026-01-01 ("2026-01-01", "2026-01-02", ...), count
// at most 300.
std::vector<std::string> ConsecutiveDates(int count);

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TESTING_HEARTBEAT_TEST_SUPPORT_H_
