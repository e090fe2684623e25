#ifndef HEARTBEAT_HEARTBEAT_STORAGE_H_
#define HEARTBEAT_HEARTBEAT_STORAGE_H_

#include <cstdint>
#include <string>

#include "heartbeat/stored_heartbeats.h"
#include "logging/logger.h"

namespace cairn {
namespace heartbeat {

// Files larger than this are refused by ReadHeartbeats.
inline constexpr int64_t kMaxHeartbeatFileSize = 512000;

// HeartbeatStorage
//
// Owns one app's heartbeat file: "<local app data>/cairn-heartbeat/heartbeats-<identifier>",
// the identifier stripped of the characters / \ ? % * : | " < > . , ; =. The file holds one
// StoredHeartbeats record as a HeartbeatFile flatbuffer and is always read and written whole.
//
// Every failure is logged at Error through `logger`, with the path in UTF-8 (nothing between
// the apostrophes when no path could be built). The logger is not owned and must outlive the
// storage. Construction may run on any thread; ReadHeartbeats and WriteHeartbeats must not run
// concurrently for the same file (the controller calls them on its scheduler thread only).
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
  // meanwhile leaves either the old or the new record. Returns true when the file holds the new
  // record; on failure the file is unchanged.
  bool WriteHeartbeats(const StoredHeartbeats& record) const;

  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  std::string path_utf8_;  // for messages
  Logger& logger_;
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_STORAGE_H_
