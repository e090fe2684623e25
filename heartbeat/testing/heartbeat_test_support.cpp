/*
 * Gives the heartbeat tests a data folder of their own, plain byte access to files, and records
 * that pass through the heartbeat file codec. The record helpers build on the byte helpers, and
 * RecordOfDays on ConsecutiveDates. Existence checks, listings and removals swallow file system
 * errors, whereas a failed write or ageing of a file fails the test.
 */
#include "heartbeat/testing/heartbeat_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gtest/gtest.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace heartbeat {
namespace testing {
namespace {

namespace fs = std::filesystem;

}  // namespace

TemporaryDataFolder::TemporaryDataFolder() {
  path_ = cairn::testing::MakeUniqueTemporaryDirectory("heartbeat-test-").string();
  SetLocalAppDataFolderForTesting(path_);
}

TemporaryDataFolder::~TemporaryDataFolder() {
  SetLocalAppDataFolderForTesting("");
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that did not open leaves the stream failed, so the first iterator already equals the
  // end one and the result is empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from this helper only; the calling test runs on unless it checks for a
  // fatal failure.
  ASSERT_TRUE(out.good()) << path;
}

void RemovePath(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void SetFileAge(const std::string& path, int seconds) {
  std::error_code error;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds),
                      error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A missing folder sets the error and yields the end iterator, thus an empty list.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // The store's lock file stays beside the heartbeat files for good.
    if (name == ".heartbeat-locks") continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

StoredHeartbeats ReadRecordFromFile(const std::string& path, bool* verifies) {
  const std::string bytes = ReadFileBytes(path);
  // A vector's heap storage starts at an address aligned by the allocator, which a short string's
  // inline buffer need not do.
  const std::vector<uint8_t> aligned(bytes.begin(), bytes.end());
  if (verifies != nullptr) *verifies = VerifyHeartbeatFile(aligned.data(), aligned.size());
  return ParseHeartbeatFile(aligned.data(), aligned.size());
}

void WriteRecordToFile(const std::string& path, const StoredHeartbeats& record) {
  WriteFileBytes(path, SerializeHeartbeatFile(record));
}

StoredHeartbeats RecordOfDays(int count) {
  StoredHeartbeats record;
  const std::vector<std::string> dates = ConsecutiveDates(count);
  // back() needs an element, so count must be at least 1.
  record.last_date = dates.back();
  record.dates_by_agent["agent-a/1"] = dates;
  record.dates_by_agent["agent-b/2"] = dates;
  return record;
}

std::vector<std::string> ConsecutiveDates(int count) {
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<std::string> dates;
  int month = 0;
  int day = 1;
  for (int i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof(text), "2026-%02d-%02d", month + 1, day);
    dates.push_back(text);
    // After 2026-01-31 day becomes 32, above 31, so the next date is 2026-02-01. The largest
    // allowed count, 300, ends at 2026-10-27, still inside the table.
    if (++day > kDaysInMonth[month]) {
      day = 1;
      ++month;
    }
  }
  return dates;
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
