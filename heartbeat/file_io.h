#ifndef HEARTBEAT_FILE_IO_H_
#define HEARTBEAT_FILE_IO_H_

#include <cstdint>
#include <functional>
#include <string>

// Whole-file access for the heartbeat storage. Paths are UTF-16 (the platform's native text);
// the Windows backend hands them to Windows in their extended-length form ("\\?\C:\...", see
// platform/long_path_win.h), so any path length works; the POSIX backend converts them to
// UTF-8. Every handle allows other openers to read, write and delete (Windows: FILE_SHARE_READ
// | WRITE | DELETE), so the store never keeps another program, or a second copy of itself, from
// opening the files. That does not keep a replace working on Windows: any handle open on the
// heartbeat file, with delete sharing or without, makes renaming a new file over it fail (see
// ReplaceFileContent). No function logs; callers decide what to report. Safe from any thread,
// but two threads or processes must not replace the same path at once (HeartbeatFileLock keeps
// them apart).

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
  kOk,           // replaced in one step: crash-safe
  kOkInPlace,    // the replace was refused, the file was rewritten in place: not crash-safe
  kOpenFailed,   // the temporary file beside `path` could not be created; `path` is unchanged
  kWriteFailed,  // writing or flushing failed, or the replace failed and so did the in-place
                 // rewrite; `path` is unchanged unless the in-place rewrite failed midway
};

// ReplaceFileContent
//
// Replaces the content of `path` with `content`. Normally, whatever happens to the process or
// the call, the file then holds either its old content or the whole new content, never a mix:
// the new content goes to a temporary file created exclusively in the same folder (see
// TemporaryFileName), which is flushed to the disk and then renamed over `path` in one step
// (POSIX: fsync, rename, fsync of the folder; Windows: FlushFileBuffers, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, FlushFileBuffers of the renamed file).
// `path` is created when missing.
//
// Power loss: on POSIX the rename is on the disk when kOk is returned (where the file system
// honours fsync of a folder). Windows documents no way to make a rename itself durable (a
// folder is not flushed as POSIX does it; MOVEFILE_WRITE_THROUGH only concerns a move that
// copies; flushing the renamed file is all the store can ask), so a power cut shortly after
// kOk can bring back the previous content instead of the new one. It is whole either way: the
// new content was on the disk before the rename, the old content was left untouched, and NTFS
// journals the rename itself. Only what the lost write added (or removed) is undone.
//
// When another program holds `path` open in a way that refuses the replace (Windows: any open
// handle, ERROR_ACCESS_DENIED or ERROR_SHARING_VIOLATION; POSIX: EBUSY), the replace is retried
// a few times over about 150 ms; if it is still refused, `path` is rewritten in place (write
// from the start, cut to the new length, flush) and the result is kOkInPlace: the record is
// kept, but a crash during that rewrite could damage the file.
//
// Before writing, the store's own temporary files for `path` that are older than
// kStaleTemporaryFileSeconds (left by a writer that died between creating and renaming one)
// are removed; no other file is ever removed. The temporary file of this call is removed on
// every failure, even while another program has it open (Windows: no other program can open
// it without delete sharing, and it is deleted through the store's own handle, so it goes when
// the last handle closes); only a process killed before its rename leaves it behind.
WriteStatus ReplaceFileContent(const std::u16string& path, const std::string& content);

// A temporary file this old (by its modification time) belongs to a writer that died: a live
// writer renames or removes its temporary file within milliseconds.
inline constexpr int64_t kStaleTemporaryFileSeconds = 5 * 60;

// TemporaryFileName
//
// The name (without folder) of the `counter`-th temporary file of process `process_id` for the
// heartbeat file `path`: ".hbtmp-<h>-<process_id>-<counter>", <h> being 16 lowercase hex digits
// of a 64-bit FNV-1a hash of the heartbeat file's own name (its UTF-16 code units, each as two
// little-endian bytes). At most 7 + 16 + 1 + 20 + 1 + 20 = 65 characters whatever the length of
// the heartbeat file's name, so any heartbeat file that can be created can be written. The dot
// keeps it out of plain listings and, like every name the store uses besides the heartbeat
// files, it does not start with "heartbeats-". The hash lets cleanup tell which heartbeat
// file a temporary file belongs to without spelling out its name.
std::u16string TemporaryFileName(const std::u16string& path, uint64_t process_id, uint64_t counter);

// True when `name` (a file name without folder) is one of the store's temporary files for the
// heartbeat file `path`: TemporaryFileName's form with decimal numbers, or the form earlier
// versions used, "<heartbeat file name>.tmp-<digits>-<digits>" (a heartbeat file's name never
// holds a dot, so neither form can be a heartbeat file).
bool IsTemporaryFileOf(const std::u16string& name, const std::u16string& path);

// Test hook: while set, ReplaceFileContent calls `hook` with the temporary file's path once the
// file is written and flushed, before its rename; an empty function removes it. `hook` runs on
// the writing thread.
void SetTemporaryFileHookForTesting(std::function<void(const std::u16string& path)> hook);

// The first wait between the retries of a refused replace (each later wait doubles it).
inline constexpr int kReplaceRetryFirstWaitMs = 10;

// Test hook: replaces kReplaceRetryFirstWaitMs; 0 retries at once, every retry still made.
// Tests that refuse replaces by the hundred set 0. Call while no replace runs.
void SetReplaceRetryFirstWaitForTesting(int milliseconds);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_IO_H_
