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
  kOk,            // created, written, flushed to the disk and closed
  kExists,        // a file of that name exists already; nothing was touched
  kCreateFailed,  // could not be created for another reason; nothing was left behind
  kWriteFailed,   // created, but writing, flushing or closing failed; removed again
};

// Creates the file `path` exclusively (failing when it exists), writes `content`, flushes it to
// the disk and closes it.
CreateResult CreateAndFillFile(const std::u16string& path, const std::string& content);

enum class RenameResult {
  kOk,
  kRefused,  // another program holds the target (or the source) open: worth retrying
  kFailed,   // any other failure
};

// Renames `from` over `to` in one step, replacing `to`, and makes the rename durable.
RenameResult RenameOver(const std::u16string& from, const std::u16string& to);

// Rewrites `path` in place: opens it (created when missing), writes `content` from the start,
// cuts it to that length and flushes it to the disk. False on any failure.
bool RewriteInPlace(const std::u16string& path, const std::string& content);

// Removes the file `path`; failures are ignored.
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
