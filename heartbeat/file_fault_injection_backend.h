#ifndef HEARTBEAT_FILE_FAULT_INJECTION_BACKEND_H_
#define HEARTBEAT_FILE_FAULT_INJECTION_BACKEND_H_

// Internal to file_fault_injection: the errors each platform gives for each kind of call
// (file_fault_injection_posix.cpp, file_fault_injection_win.cpp).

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

// Sets the error as the system would for a failed call on this thread.
void SetPlatformError(int code);

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_FAULT_INJECTION_BACKEND_H_
