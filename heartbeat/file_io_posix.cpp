#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "heartbeat/file_io.h"
#include "heartbeat/file_io_internal.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr int kMaxTemporaryAttempts = 16;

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
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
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
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Makes a rename inside `file_path`'s folder durable. Best effort: some file systems refuse
// to sync a directory, and by now the replace itself has happened.
void SyncParentFolder(const std::string& file_path) {
  const size_t slash = file_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : file_path.substr(0, slash == 0 ? 1 : slash);
  PosixDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) SyncDescriptor(directory.get());
}

}  // namespace

bool TouchFile(const std::u16string& path) {
  PosixFile file(std::fopen(NativeToUtf8(path).c_str(), "ab"));
  return file.get() != nullptr;
}

ReadStatus ReadWholeFile(const std::u16string& path, int64_t max_size, std::string* content) {
  PosixFile file(std::fopen(NativeToUtf8(path).c_str(), "rb"));
  if (file.get() == nullptr) return ReadStatus::kOpenFailed;
  // A directory opens for reading here but not on Windows; refuse it the same way.
  struct stat status;
  if (::fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    return ReadStatus::kOpenFailed;
  }
  if (::fseeko(file.get(), 0, SEEK_END) != 0) return ReadStatus::kSizeUnknown;
  const int64_t size = ::ftello(file.get());
  if (size > max_size) return ReadStatus::kTooLarge;
  if (size < 0) return ReadStatus::kSizeUnknown;
  if (::fseeko(file.get(), 0, SEEK_SET) != 0) return ReadStatus::kReadFailed;

  std::string buffer(static_cast<size_t>(size), '\0');
  const size_t read = std::fread(&buffer[0], 1, buffer.size(), file.get());
  if (std::ferror(file.get())) return ReadStatus::kReadFailed;
  // A file that shrank since it was sized yields what it still holds.
  buffer.resize(read);
  *content = std::move(buffer);
  return ReadStatus::kOk;
}

WriteStatus ReplaceFileContent(const std::u16string& path, const std::string& content) {
  const std::string target = NativeToUtf8(path);
  if (target.empty()) return WriteStatus::kOpenFailed;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kMaxTemporaryAttempts && fd < 0; ++attempt) {
    temporary = NativeToUtf8(internal::NextTemporaryPath(path, static_cast<uint64_t>(::getpid())));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return WriteStatus::kOpenFailed;

  PosixDescriptor descriptor(fd);
  const bool written = WriteAll(fd, content.data(), content.size()) && SyncDescriptor(fd);
  const bool closed = descriptor.Close();
  if (!written || !closed || internal::ReplaceFailureForcedForTesting() ||
      ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return WriteStatus::kWriteFailed;
  }
  SyncParentFolder(target);
  return WriteStatus::kOk;
}

}  // namespace heartbeat
}  // namespace cairn
