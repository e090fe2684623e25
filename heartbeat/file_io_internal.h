#ifndef HEARTBEAT_FILE_IO_INTERNAL_H_
#define HEARTBEAT_FILE_IO_INTERNAL_H_

// Internal to file_io: the primitives each platform backend (file_io_posix.cpp,
// file_io_win.cpp) provides. The replace logic built on them (temporary names, retries, the
// in-place fallback, cleanup) lives once, in file_io.cpp. None of them logs.

#include <cstdint>
#include <functional>
#include <string>

namespace cairn {
namespace heartbeat {
namespace internal {

enum class CreateResult {
  kOk,            // created, written, flushed to the disk; still open (see TemporaryFile)
  kExists,        // a file of that name exists already; nothing was touched
  kCreateFailed,  // could not be created for another reason; nothing was left behind
  kWriteFailed,   // created, but writing or flushing failed; removed again
};

// A temporary file that CreateAndFillFile made, from then until RenameOver renames it or
// RemoveTemporaryFile removes it; one of the two must follow every kOk. Owns what stays open
// of the file: should neither follow (an exception on the way), destruction removes the file
// as RemoveTemporaryFile does, so no path leaves a handle open or the file behind.
//
// Windows: the handle that created the file stays open, with delete access, all that time, so
// no other program (an antivirus scanner, a backup agent) can open the file without delete
// sharing (its open fails with a sharing violation); such a handle would refuse both the
// rename and the removal and leave the file behind. POSIX: nothing stays open.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::u16string path;
  // For the backend only. Windows: the open handle, -1 when none; POSIX: 1 from creation until
  // the file is renamed or removed, then -1.
  intptr_t native = -1;
};

// Creates the file `path` exclusively (failing when it exists), writes `content` and flushes it
// to the disk. On kOk, *file describes it, still open as TemporaryFile says.
CreateResult CreateAndFillFile(const std::u16string& path, const std::string& content,
                               TemporaryFile* file);

enum class RenameResult {
  kOk,
  kRefused,  // another program holds the target (or the source) open: worth retrying
  kFailed,   // any other failure
};

// Renames the temporary file over `to` in one step, replacing `to`, and makes the rename as
// durable as the platform allows (POSIX: fsync of the folder; Windows: the renamed file is
// flushed, see ReplaceFileContent). On kOk the temporary file is done with (its handle is
// closed); otherwise it is untouched, for another try or RemoveTemporaryFile.
RenameResult RenameOver(TemporaryFile* from, const std::u16string& to);

// Removes the temporary file and closes its handle. On Windows it is marked for deletion
// through its own handle, so it goes once the last handle on it closes, whoever holds one.
// Failures are ignored.
void RemoveTemporaryFile(TemporaryFile* file);

// Rewrites `path` in place: opens it (created when missing), writes `content` from the start,
// cuts it to that length and flushes it to the disk. False on any failure.
bool RewriteInPlace(const std::u16string& path, const std::string& content);

// Removes the file `path` (a dead writer's temporary file); failures are ignored.
void RemoveFile(const std::u16string& path);

// Calls `visit` with the name (without folder) of each entry of `folder`. Nothing when the
// folder cannot be listed.
void ForEachFolderEntry(const std::u16string& folder,
                        const std::function<void(const std::u16string& name)>& visit);

// Stores in *seconds how long ago the regular file `path` was last modified (negative when its
// time lies in the future). False when it is missing or not a regular file.
bool FileAgeSeconds(const std::u16string& path, int64_t* seconds);

uint64_t CurrentProcessId();

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_IO_INTERNAL_H_
