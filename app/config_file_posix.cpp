#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "app/config_file.h"

namespace cairn {

std::FILE* OpenConfigFile(const char* utf8_path, const std::u16string& /*native_path*/) {
  // O_NONBLOCK keeps a FIFO standing at the path from blocking the open; it has no effect on a
  // regular file, which is all that is read.
  const int fd = open(utf8_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

std::string ConfigFileFullPath(const std::string& utf8_path) {
  if (!utf8_path.empty() && utf8_path[0] == '/') return utf8_path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof(directory)) == nullptr) return utf8_path;
  return std::string(directory) + "/" + utf8_path;
}

}  // namespace cairn
