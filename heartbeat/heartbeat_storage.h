#ifndef HEARTBEAT_HEARTBEAT_STORAGE_H_
#define HEARTBEAT_HEARTBEAT_STORAGE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "heartbeat/stored_heartbeats.h"
#include "logging/logger.h"

namespace cairn {
namespace heartbeat {

// Files larger than this are refused by ReadHeartbeats.
inline constexpr int64_t kMaxHeartbeatFileSize = 512000;

// How long UpdateHeartbeats waits for another process's cycle on the same file.
inline constexpr uint32_t kHeartbeatLockWaitMs = 2000;

// HeartbeatStorage
//
// Owns one app's heartbeat file: "<local app data>/cairn-heartbeat/heartbeats-<identifier>",
// the identifier stripped of the characters / \ ? % * : | " < > . , ; = and of control
// characters, then of the spaces that end it (HeartbeatFileName). The file holds one
// StoredHeartbeats record as a HeartbeatFile flatbuffer and is always read and written whole.
//
// Every failure is logged through `logger`, with the path in UTF-8 (nothing between the
// apostrophes when no path could be built): at Error when the record is not read or not
// written or a cycle was skipped because no lock could be had, at Warning when it was written
// in place or a cycle was skipped for another holder of the lock. No
// write fails silently. The logger is not owned and must outlive the storage.
//
// Threads and processes: construction may run on any thread. UpdateHeartbeats may run in any
// number of threads and processes at once for the same file: HeartbeatFileLock serialises the
// cycles. ReadHeartbeats and WriteHeartbeats on their own take no lock; within this program
// only the controller's scheduler thread and tests call them.
class HeartbeatStorage {
 public:
  // Builds the path, creating the folder when missing, and creates an empty file there when
  // none exists. Failures are logged; construction always completes.
  HeartbeatStorage(const std::string& identifier, Logger& logger);

  HeartbeatStorage(const HeartbeatStorage&) = delete;
  HeartbeatStorage& operator=(const HeartbeatStorage&) = delete;

  // The file's path for `identifier` as UTF-16; empty (after logging the folder's error text)
  // when the folder cannot be determined or created.
  static std::u16string BuildFilePath(const std::string& identifier, Logger& logger);

  // On success replaces *out with the file's record and returns true; content that does not
  // verify as a heartbeat file (an empty file included) reads as an empty record. Returns false
  // and leaves *out untouched when the file cannot be opened, sized or read, or is larger than
  // kMaxHeartbeatFileSize.
  bool ReadHeartbeats(StoredHeartbeats* out) const;

  // Replaces the file's content with `record`. The old content stays whole until the new one
  // is on the disk, and is swapped in one step (see ReplaceFileContent), so a process that dies
  // meanwhile leaves either the old or the new record. When another program holds the file
  // open so that the swap is refused, the file is rewritten in place after a few tries and a
  // Warning says that this write was not crash-safe. Returns true when the file holds the new
  // record; on failure an Error names the file, which is unchanged unless the in-place rewrite
  // failed midway.
  bool WriteHeartbeats(const StoredHeartbeats& record) const;

  enum class UpdateResult {
    kWritten,    // `change` asked for the write and it succeeded
    kUnchanged,  // `change` asked for no write
    kFailed,     // not read, not written, or skipped for the lock; logged
  };

  // UpdateHeartbeats
  //
  // One read-modify-write cycle under the file's HeartbeatFileLock: waits for the lock (at
  // most kHeartbeatLockWaitMs; on time-out logs a Warning and skips the cycle, to be caught up
  // by the next one; when no lock can be had at all, logs an Error and skips it too: the file
  // is never written unlocked), reads the record (ReadHeartbeats), calls `change` on it, and writes
  // it back (WriteHeartbeats) when `change` returns true. Another copy of the program doing the
  // same meanwhile waits, so neither drops the other's entries. `change` runs on the calling
  // thread with the lock held; it must not touch the file.
  UpdateResult UpdateHeartbeats(const std::function<bool(StoredHeartbeats* record)>& change) const;

  // Test hook: replaces kHeartbeatLockWaitMs. Call while no cycle runs.
  void SetLockWaitForTesting(uint32_t milliseconds) { lock_wait_ms_ = milliseconds; }

  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  std::string path_utf8_;  // for messages
  Logger& logger_;
  uint32_t lock_wait_ms_ = kHeartbeatLockWaitMs;
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_STORAGE_H_
