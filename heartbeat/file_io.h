#ifndef HEARTBEAT_FILE_IO_H_
#define HEARTBEAT_FILE_IO_H_

#include <cstdint>
#include <string>

// Whole-file access for the heartbeat storage. Paths are UTF-16 (the platform's native text);
// the Windows backend opens them as they are, the POSIX backend converts them to UTF-8. Every
// open allows sharing with other openers. No function logs; callers decide what to report.
// Safe from any thread, but two threads must not write the same path at once.

namespace cairn {
namespace heartbeat {

// Creates the file at `path` when it is missing and leaves an existing one unchanged (opened
// for appending, then closed at once). Returns false when it cannot be opened.
bool TouchFile(const std::u16string& path);

enum class ReadStatus {
  kOk,
  kOpenFailed,   // missing, not a regular file, or not readable
  kTooLarge,     // larger than the limit; checked before the size is known to be valid
  kSizeUnknown,  // the size could not be determined
  kReadFailed,   // an I/O error while reading
};

// Reads the whole file at `path` into *content when its size is at most `max_size` bytes.
// *content is written only on kOk. The buffer holding it is heap-allocated, so its data is
// suitably aligned for parsing.
ReadStatus ReadWholeFile(const std::u16string& path, int64_t max_size, std::string* content);

enum class WriteStatus {
  kOk,
  kOpenFailed,   // the temporary file beside `path` could not be created
  kWriteFailed,  // writing, flushing or the final replace failed
};

// ReplaceFileContent
//
// Replaces the content of `path` with `content` so that, whatever happens to the process or
// the call, the file holds either its old content or the whole new content, never a mix:
// the new content goes to a temporary file created exclusively in the same folder
// ("<path>.tmp-<process id>-<counter>"), which is flushed to the disk and then renamed over
// `path` in one step (POSIX: fsync, rename, fsync of the folder; Windows: FlushFileBuffers,
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). `path` is created
// when missing. On any failure `path` is left as it was and the temporary file is removed.
// Only a process killed between creating and renaming the temporary file leaves it behind.
WriteStatus ReplaceFileContent(const std::u16string& path, const std::string& content);

// Test hook: while `fail` is set, ReplaceFileContent writes and flushes the temporary file and
// then acts as if the final rename had failed.
void SetReplaceFailureForTesting(bool fail);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_IO_H_
