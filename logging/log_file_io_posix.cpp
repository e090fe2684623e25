// The log file's clock, ids, and file and folder calls over POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "logging/log_file_io.h"

namespace cairn {
namespace internal {

// Wraps POSIX calls so that failures come back as return values, with the errno text where the
// caller passes a string for it. A descriptor from CreateNewLogFile goes through WriteLogFileBytes
// and ends in CloseLogFile. Nothing here keeps state or takes a lock.
const char kLogPathSeparator = '/';

UtcTimestamp UtcTimestampNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<int64_t>(now.tv_sec), static_cast<int>(now.tv_nsec / 1000000)};
}

UtcClockTime UtcCalendarTime(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  tm parts{};
  gmtime_r(&time, &parts);
  // tm counts years from 1900 and months from 0, so 126 and 1 become 2026 and 2.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

uint32_t CurrentProcessIdForLogFile() { return static_cast<uint32_t>(getpid()); }

uint32_t CurrentThreadIdForLogFile() {
#if defined(SYS_gettid)
  return static_cast<uint32_t>(syscall(SYS_gettid));
#else
  return static_cast<uint32_t>(getpid());
#endif
}

LogFileHandle CreateNewLogFile(const std::string& path, std::string* error) {
  // O_EXCL makes an existing name fail, even a symbolic link; O_APPEND puts each write at the
  // current end, after lines another process added.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return kNoLogFile;
  }
  return fd;
}

bool WriteLogFileBytes(LogFileHandle file, const char* data, size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file), data, size);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure, since retrying it could loop forever.
    if (written <= 0) {
      *error = written < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    // A write may be partial: 300 of 500 bytes leaves 200 for the next pass.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void CloseLogFile(LogFileHandle file) {
  if (file != kNoLogFile) close(static_cast<int>(file));
}

std::vector<std::string> ListLogFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) names.emplace_back(entry->d_name);
  // The names include "." and "..", so callers must filter.
  closedir(directory);
  return names;
}

bool RemoveLogFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace internal
}  // namespace cairn
