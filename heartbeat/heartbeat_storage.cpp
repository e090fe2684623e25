#include "heartbeat/heartbeat_storage.h"

#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/heartbeat_file_name.h"
#include "platform/app_data_dir.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr char kFolderName[] = "cairn-heartbeat";

}  // namespace

HeartbeatStorage::HeartbeatStorage(const std::string& identifier, Logger& logger)
    : path_(BuildFilePath(identifier, logger)), path_utf8_(NativeToUtf8(path_)), logger_(logger) {
  if (!TouchFile(path_)) logger_.LogError("Unable to open '%s'.", path_utf8_.c_str());
}

std::u16string HeartbeatStorage::BuildFilePath(const std::string& identifier, Logger& logger) {
  std::string error;
  const std::string folder = AppDataDir(kFolderName, /*create=*/true, &error);
  if (!error.empty()) {
    logger.LogError("%s", error.c_str());
    return std::u16string();
  }
  if (folder.empty()) return std::u16string();
  return Utf8ToNative(folder + "/" + HeartbeatFileName(identifier));
}

bool HeartbeatStorage::ReadHeartbeats(StoredHeartbeats* out) const {
  std::string content;
  switch (ReadWholeFile(path_, kMaxHeartbeatFileSize, &content)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kOpenFailed:
      logger_.LogError("Unable to open '%s' for reading.", path_utf8_.c_str());
      return false;
    case ReadStatus::kTooLarge:
      logger_.LogError("'%s' is too large to read.", path_utf8_.c_str());
      return false;
    case ReadStatus::kSizeUnknown:
      logger_.LogError("Failed to determine size of '%s'.", path_utf8_.c_str());
      return false;
    case ReadStatus::kReadFailed:
      // Reading nothing is not the same as reading an empty record: reporting success here
      // would let the next write drop every stored heartbeat.
      logger_.LogError("Failed to read '%s'.", path_utf8_.c_str());
      return false;
  }
  *out = ParseHeartbeatFile(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  return true;
}

bool HeartbeatStorage::WriteHeartbeats(const StoredHeartbeats& record) const {
  // The whole file is replaced through a flushed temporary file rather than rewritten in place:
  // truncating the file first would lose every stored heartbeat if the process died before the
  // new bytes reached it.
  switch (ReplaceFileContent(path_, SerializeHeartbeatFile(record))) {
    case WriteStatus::kOk:
      return true;
    case WriteStatus::kOkInPlace:
      logger_.LogWarning(
          "Rewrote '%s' in place because another program holds it open; this write was not "
          "crash-safe.",
          path_utf8_.c_str());
      return true;
    case WriteStatus::kOpenFailed:
      logger_.LogError("Unable to open '%s' for writing.", path_utf8_.c_str());
      return false;
    case WriteStatus::kWriteFailed:
      logger_.LogError("Failed to write '%s'.", path_utf8_.c_str());
      return false;
  }
  return false;
}

HeartbeatStorage::UpdateResult HeartbeatStorage::UpdateHeartbeats(
    const std::function<bool(StoredHeartbeats* record)>& change) const {
  // Never unlocked: a cycle that cannot have the lock is skipped, and the next one catches up.
  const HeartbeatFileLock lock(path_, lock_wait_ms_);
  switch (lock.status()) {
    case HeartbeatFileLock::Status::kLocked:
      break;
    case HeartbeatFileLock::Status::kTimedOut:
      logger_.LogWarning("'%s' is locked by another process; this write is skipped.",
                         path_utf8_.c_str());
      return UpdateResult::kFailed;
    case HeartbeatFileLock::Status::kUnavailable:
      logger_.LogError("Unable to lock '%s'; this write is skipped.", path_utf8_.c_str());
      return UpdateResult::kFailed;
  }
  StoredHeartbeats record;
  if (!ReadHeartbeats(&record)) return UpdateResult::kFailed;
  if (!change(&record)) return UpdateResult::kUnchanged;
  return WriteHeartbeats(record) ? UpdateResult::kWritten : UpdateResult::kFailed;
}

}  // namespace heartbeat
}  // namespace cairn
