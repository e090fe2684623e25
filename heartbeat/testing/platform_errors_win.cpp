// The Windows error codes the Win32 calls of the store fail with.

#include <windows.h>

#include "heartbeat/testing/platform_errors.h"

namespace cairn {
namespace heartbeat {
namespace internal {
namespace {

// The cast fits the Windows constants to the int field that errno values share; SetPlatformError
// casts back. The name is still the bare symbol, since # sees only the argument: ERROR_DISK_FULL
// gives "ERROR_DISK_FULL".
#define CAIRN_ERROR(call, code) \
  { FileCall::call, static_cast<int>(code), #code }

// Covers the same kinds of call as the POSIX table. A code may recur under several kinds, so an
// entry is identified by call and code together: ERROR_SHARING_VIOLATION appears under kCreate,
// kOpen, kRename, kRemove and kStat.
constexpr PlatformError kErrors[] = {
    CAIRN_ERROR(kCreate, ERROR_ACCESS_DENIED),     CAIRN_ERROR(kCreate, ERROR_DISK_FULL),
    CAIRN_ERROR(kCreate, ERROR_SHARING_VIOLATION), CAIRN_ERROR(kCreate, ERROR_WRITE_PROTECT),
    CAIRN_ERROR(kOpen, ERROR_ACCESS_DENIED),       CAIRN_ERROR(kOpen, ERROR_SHARING_VIOLATION),
    CAIRN_ERROR(kWrite, ERROR_DISK_FULL),          CAIRN_ERROR(kWrite, ERROR_HANDLE_DISK_FULL),
    CAIRN_ERROR(kWrite, ERROR_LOCK_VIOLATION),     CAIRN_ERROR(kFlush, ERROR_DISK_FULL),
    CAIRN_ERROR(kFlush, ERROR_IO_DEVICE),          CAIRN_ERROR(kClose, ERROR_INVALID_HANDLE),
    CAIRN_ERROR(kRename, ERROR_ACCESS_DENIED),     CAIRN_ERROR(kRename, ERROR_SHARING_VIOLATION),
    CAIRN_ERROR(kRename, ERROR_DISK_FULL),         CAIRN_ERROR(kRename, ERROR_IO_DEVICE),
    CAIRN_ERROR(kRemove, ERROR_ACCESS_DENIED),     CAIRN_ERROR(kRemove, ERROR_SHARING_VIOLATION),
    CAIRN_ERROR(kList, ERROR_ACCESS_DENIED),       CAIRN_ERROR(kStat, ERROR_ACCESS_DENIED),
    CAIRN_ERROR(kStat, ERROR_SHARING_VIOLATION),   CAIRN_ERROR(kSize, ERROR_IO_DEVICE),
    CAIRN_ERROR(kRead, ERROR_LOCK_VIOLATION),      CAIRN_ERROR(kRead, ERROR_IO_DEVICE),
    CAIRN_ERROR(kLock, ERROR_ACCESS_DENIED),       CAIRN_ERROR(kLock, ERROR_INVALID_HANDLE),
};

}  // namespace

// The array has static storage, so the pointer stays valid after the call; *count is 26 with the
// present rows.
const PlatformError* PlatformErrors(size_t* count) {
  *count = sizeof(kErrors) / sizeof(kErrors[0]);
  return kErrors;
}

// Its code must differ from that of FailedRenameError(), or the retried and the final failure
// could not be told apart.
const PlatformError& RefusedRenameError() {
  static constexpr PlatformError kRefused = CAIRN_ERROR(kRename, ERROR_SHARING_VIOLATION);
  return kRefused;
}

const PlatformError& FailedRenameError() {
  static constexpr PlatformError kFailed = CAIRN_ERROR(kRename, ERROR_IO_DEVICE);
  return kFailed;
}

// The last-error value belongs to the calling thread, and a later Win32 call may replace it.
void SetPlatformError(int code) { ::SetLastError(static_cast<DWORD>(code)); }

#undef CAIRN_ERROR

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn
