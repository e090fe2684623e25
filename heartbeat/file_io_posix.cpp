// file_io primitives over POSIX descriptors and stdio.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/file_io.h"
#include "heartbeat/file_io_internal.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

// Owns a stdio stream.
class PosixFile {
 public:
  explicit PosixFile(std::FILE* file) : file_(file) {}
  ~PosixFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// Owns a file descriptor.
class PosixDescriptor {
 public:
  explicit PosixDescriptor(int fd) : fd_(fd) {}
  ~PosixDescriptor() { Close(); }
  PosixDescriptor(const PosixDescriptor&) = delete;
  PosixDescriptor& operator=(const PosixDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now; returns false when close reports an error (data may not have been written).
  bool Close() {
    // Makes a second call harmless: the destructor calls Close again after an explicit Close and
    // finds -1 here.
    if (fd_ < 0) return true;
    // An injected fault still closes the real descriptor and fakes only the result, so fault tests
    // leak nothing.
    const int result = InjectedFault(FileCall::kClose) ? (::close(fd_), -1) : ::close(fd_);
    // Cleared even when close reported an error, because the number may already belong to another
    // open file and must not be closed twice.
    fd_ = -1;
    return result == 0;
  }

 private:
  // Negative when nothing is open: the open failed, or Close has run.
  int fd_;
};

// Owns a directory stream.
class PosixDirectory {
 public:
  explicit PosixDirectory(DIR* directory) : directory_(directory) {}
  ~PosixDirectory() {
    if (directory_ != nullptr) ::closedir(directory_);
  }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  DIR* get() const { return directory_; }

 private:
  DIR* directory_;
};

// Loops because write may accept only part of the data: if 6 of 10 bytes are taken, the next call
// starts at byte 6 with 4 left. With size 0 it makes no call and succeeds.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = InjectedFault(FileCall::kWrite) ? -1 : ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool SyncDescriptor(int fd) {
  int result;
  do {
    result = InjectedFault(FileCall::kFlush) ? -1 : ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Makes a rename inside `file_path`'s folder durable. Best effort: some file systems refuse
// to sync a directory, and by now the replace itself has happened.
void SyncParentFolder(const std::string& file_path) {
  const size_t slash = file_path.rfind('/');
  // "/d/x" gives "/d", "/x" keeps the slash and gives "/", and a bare "x" gives ".".
  const std::string folder =
      slash == std::string::npos ? std::string(".") : file_path.substr(0, slash == 0 ? 1 : slash);
  PosixDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) SyncDescriptor(directory.get());
}

}  // namespace

bool TouchFile(const std::u16string& path) {
  // Append mode creates a missing file and leaves the content of an existing one alone.
  PosixFile file(InjectedFault(FileCall::kCreate) ? nullptr
                                                  : std::fopen(NativeToUtf8(path).c_str(), "ab"));
  return file.get() != nullptr;
}

// `content` is assigned only just before kOk; on every other status the caller's string is
// unchanged.
ReadStatus ReadWholeFile(const std::u16string& path, int64_t max_size, std::string* content) {
  PosixDescriptor file(InjectedFault(FileCall::kOpen)
                           ? -1
                           : ::open(NativeToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return ReadStatus::kOpenFailed;
  struct stat status;
  // Sizes the open descriptor, not the path, so the answer belongs to the file being read even if
  // the name is replaced meanwhile.
  if (InjectedFault(FileCall::kSize) || ::fstat(file.get(), &status) != 0) {
    return ReadStatus::kSizeUnknown;
  }
  // A directory opens for reading here but not on Windows; refuse it the same way.
  if (S_ISDIR(status.st_mode)) return ReadStatus::kOpenFailed;
  const int64_t size = static_cast<int64_t>(status.st_size);
  // Checked before the buffer is allocated; a file of exactly max_size bytes is accepted.
  if (size > max_size) return ReadStatus::kTooLarge;
  if (size < 0) return ReadStatus::kSizeUnknown;

  std::string buffer(static_cast<size_t>(size), '\0');
  size_t filled = 0;
  // An empty file skips the loop and yields an empty string with kOk. Bytes appended after the
  // sizing are not read.
  while (filled < buffer.size()) {
    const ssize_t read = InjectedFault(FileCall::kRead)
                             ? -1
                             : ::read(file.get(), &buffer[filled], buffer.size() - filled);
    if (read < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::kReadFailed;  // an error, never taken for the end of the file
    }
    if (read == 0) break;  // a file that shrank since it was sized yields what it still holds
    filled += static_cast<size_t>(read);
  }
  // Drops the zero padding after a short read: sized at 100 bytes with 40 read, the result is 40
  // bytes long.
  buffer.resize(filled);
  *content = std::move(buffer);
  return ReadStatus::kOk;
}

namespace internal {

CreateResult CreateAndFillFile(const std::u16string& path, const std::string& content,
                               TemporaryFile* file) {
  const std::string native = NativeToUtf8(path);
  if (native.empty()) return CreateResult::kCreateFailed;
  // O_EXCL makes the open fail with EEXIST when the name is taken, so another writer's file is
  // never overwritten and the caller can tell that case by kExists.
  const int fd = InjectedFault(FileCall::kCreate)
                     ? -1
                     : ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kCreateFailed;
  PosixDescriptor descriptor(fd);
  const bool written = WriteAll(fd, content.data(), content.size()) && SyncDescriptor(fd);
  // Close stands first so that it runs even after a failed write, and the descriptor is closed
  // before the partial file is unlinked.
  if (!descriptor.Close() || !written) {
    ::unlink(native.c_str());
    return CreateResult::kWriteFailed;
  }
  file->path = path;
  // Only a marker here, not a descriptor, which is already closed: any value but -1 tells the
  // destructor that a file remains to be removed.
  file->native = 1;
  return CreateResult::kOk;
}

RenameResult RenameOver(TemporaryFile* from, const std::u16string& to) {
  const std::string target = NativeToUtf8(to);
  if (InjectedFault(FileCall::kRename) ||
      ::rename(NativeToUtf8(from->path).c_str(), target.c_str()) != 0) {
    // POSIX lets a rename replace a file that others hold open; only a busy mount point or a
    // file system that keeps Windows' rules refuses.
    return errno == EBUSY || errno == ETXTBSY ? RenameResult::kRefused : RenameResult::kFailed;
  }
  // The temporary name is gone after the rename, so the destructor must not unlink it. A failed
  // rename leaves the marker set, and the file can be renamed again or cleaned up.
  from->native = -1;
  SyncParentFolder(target);
  return RenameResult::kOk;
}

void RemoveTemporaryFile(TemporaryFile* file) {
  // Cleared first, whatever unlink does, so the destructor does not attempt a second removal.
  file->native = -1;
  if (!InjectedFault(FileCall::kRemove)) ::unlink(NativeToUtf8(file->path).c_str());
}

TemporaryFile::~TemporaryFile() {
  if (native != -1) RemoveTemporaryFile(this);
}

// Overwrites from the start without truncating first. A failure partway can leave new bytes
// followed by old ones, so false does not mean that the old content survived.
bool RewriteInPlace(const std::u16string& path, const std::string& content) {
  const std::string native = NativeToUtf8(path);
  if (native.empty()) return false;
  PosixDescriptor descriptor(InjectedFault(FileCall::kCreate)
                                 ? -1
                                 : ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  const int fd = descriptor.get();
  if (fd < 0) return false;
  // The cut comes after the write and removes the old tail: 4 new bytes over 10 old ones leave
  // bytes 4 to 9 to drop. The extra kWrite check lets a test fail this step apart from the write.
  const bool written =
      WriteAll(fd, content.data(), content.size()) && !InjectedFault(FileCall::kWrite) &&
      ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && SyncDescriptor(fd);
  return descriptor.Close() && written;
}

// Reports nothing: a missing file or a failed unlink passes silently.
void RemoveFile(const std::u16string& path) {
  if (!InjectedFault(FileCall::kRemove)) ::unlink(NativeToUtf8(path).c_str());
}

void ForEachFolderEntry(const std::u16string& folder,
                        const std::function<void(const std::u16string& name)>& visit) {
  PosixDirectory directory(
      InjectedFault(FileCall::kList) ? nullptr : ::opendir(NativeToUtf8(folder).c_str()));
  // A folder that cannot be opened looks the same to the caller as one without entries.
  if (directory.get() == nullptr) return;
  // Names arrive in no particular order and include "." and "..", so `visit` has to filter. A null
  // entry ends the loop both at the end of the folder and on a read error.
  while (const dirent* entry = ::readdir(directory.get())) {
    visit(Utf8ToNative(entry->d_name));
  }
}

// Uses lstat, so a symbolic link is judged itself and refused as not a regular file. The age is
// negative when the file's time lies ahead of the clock: modified at 1100 and read at 1060 gives
// -40.
bool FileAgeSeconds(const std::u16string& path, int64_t* seconds) {
  struct stat status;
  if (InjectedFault(FileCall::kStat) || ::lstat(NativeToUtf8(path).c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  *seconds = static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(status.st_mtime);
  return true;
}

uint64_t CurrentProcessId() { return static_cast<uint64_t>(::getpid()); }

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn
