#ifndef HEARTBEAT_FILE_IO_INTERNAL_H_
#define HEARTBEAT_FILE_IO_INTERNAL_H_

// Internal to the file_io backends: the parts both share.

#include <cstdint>
#include <string>

namespace cairn {
namespace heartbeat {
namespace internal {

// A fresh temporary path beside `path`: "<path>.tmp-<process_id>-<counter>", the counter
// counting up per process. Safe from any thread.
std::u16string NextTemporaryPath(const std::u16string& path, uint64_t process_id);

// True while SetReplaceFailureForTesting(true) is in effect.
bool ReplaceFailureForcedForTesting();

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_IO_INTERNAL_H_
