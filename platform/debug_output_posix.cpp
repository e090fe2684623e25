// The debugger stream of POSIX builds: the file named by ORVANE_DEBUG_OUTPUT, appended one line
// per call, or nowhere when the variable is unset or empty.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/debug_output_backend.h"

namespace cairn {
namespace internal {

void WritePlatformDebugOutput(const char* text) {
  const char* path = std::getenv("ORVANE_DEBUG_OUTPUT");
  if (path == nullptr || path[0] == '\0') return;
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) return;
  // One write of text and line break, so lines from several threads or processes stay whole.
  iovec parts[2] = {{const_cast<char*>(text), std::strlen(text)}, {const_cast<char*>("\n"), 1}};
  ssize_t ignored = writev(file, parts, 2);
  (void)ignored;
  close(file);
}

}  // namespace internal
}  // namespace cairn
