// The errno values the POSIX calls of the store fail with.

#include <errno.h>

#include "heartbeat/testing/platform_errors.h"

namespace cairn {
namespace heartbeat {
namespace internal {
namespace {

// The # operator takes the argument unexpanded, so the name is the symbol and not its number:
// (kCreate, EACCES) gives { FileCall::kCreate, EACCES, "EACCES" }. Passing the code through
// another macro first would lose that.
#define CAIRN_ERROR(call, code) \
  { FileCall::call, code, #code }

constexpr PlatformError kErrors[] = {
    CAIRN_ERROR(kCreate, EACCES),  CAIRN_ERROR(kCreate, ENOSPC), CAIRN_ERROR(kCreate, EDQUOT),
    CAIRN_ERROR(kCreate, EROFS),   CAIRN_ERROR(kOpen, EACCES),   CAIRN_ERROR(kOpen, EIO),
    CAIRN_ERROR(kWrite, ENOSPC),   CAIRN_ERROR(kWrite, EIO),     CAIRN_ERROR(kWrite, EFBIG),
    CAIRN_ERROR(kWrite, EDQUOT),   CAIRN_ERROR(kFlush, EIO),     CAIRN_ERROR(kFlush, ENOSPC),
    CAIRN_ERROR(kClose, EIO),      CAIRN_ERROR(kRename, EIO),    CAIRN_ERROR(kRename, EACCES),
    CAIRN_ERROR(kRename, EBUSY),   CAIRN_ERROR(kRename, ENOSPC), CAIRN_ERROR(kRemove, EACCES),
    CAIRN_ERROR(kRemove, EBUSY),   CAIRN_ERROR(kList, EACCES),   CAIRN_ERROR(kList, EMFILE),
    CAIRN_ERROR(kStat, EACCES),    CAIRN_ERROR(kStat, EIO),      CAIRN_ERROR(kSize, EIO),
    CAIRN_ERROR(kSize, EOVERFLOW), CAIRN_ERROR(kRead, EIO),      CAIRN_ERROR(kLock, ENOLCK),
};

}  // namespace

// The count follows the array's size (27 entries now), so adding a row needs no other change.
// `count` must not be null.
const PlatformError* PlatformErrors(size_t* count) {
  *count = sizeof(kErrors) / sizeof(kErrors[0]);
  return kErrors;
}

const PlatformError& RefusedRenameError() {
  // Static, so the returned reference outlives the call. It is a separate object from the equal
  // kErrors entry: compare codes, not addresses.
  static constexpr PlatformError kRefused = CAIRN_ERROR(kRename, EBUSY);
  return kRefused;
}

const PlatformError& FailedRenameError() {
  static constexpr PlatformError kFailed = CAIRN_ERROR(kRename, EIO);
  return kFailed;
}

// errno is per thread and later library calls may overwrite it, so set it last before reporting
// the failure.
void SetPlatformError(int code) { errno = code; }

#undef CAIRN_ERROR

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn
