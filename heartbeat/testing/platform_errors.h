#ifndef HEARTBEAT_TESTING_PLATFORM_ERRORS_H_
#define HEARTBEAT_TESTING_PLATFORM_ERRORS_H_

// Internal to file_faults: the errors each platform gives for each kind of call
// (platform_errors_posix.cpp, platform_errors_win.cpp). Test code only.

#include <cstddef>

#include "heartbeat/file_fault_injection.h"

namespace cairn {
namespace heartbeat {
namespace internal {

struct PlatformError {
  FileCall call;
  int code;  // errno value, or Windows error code
  const char* name;
};

// Every error the store's calls can fail with, by kind of call: each kind has at least one.
// *count receives the number of entries.
const PlatformError* PlatformErrors(size_t* count);

// The error of a rename refused because another program holds the file (POSIX: EBUSY;
// Windows: ERROR_SHARING_VIOLATION), which the store retries and then rewrites in place.
const PlatformError& RefusedRenameError();
// The error of a rename that failed otherwise (an I/O error), which the store does not retry.
const PlatformError& FailedRenameError();

// Sets the error as the system would for a failed call on this thread.
void SetPlatformError(int code);

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TESTING_PLATFORM_ERRORS_H_
