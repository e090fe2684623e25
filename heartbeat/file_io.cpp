#include "heartbeat/file_io.h"

#include <atomic>

#include "heartbeat/file_io_internal.h"

namespace cairn {
namespace heartbeat {
namespace {

std::atomic<uint64_t> temporary_counter{0};
std::atomic<bool> replace_failure_forced{false};

std::u16string ToUtf16Digits(uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

namespace internal {

std::u16string NextTemporaryPath(const std::u16string& path, uint64_t process_id) {
  return path + u".tmp-" + ToUtf16Digits(process_id) + u"-" +
         ToUtf16Digits(temporary_counter.fetch_add(1) + 1);
}

bool ReplaceFailureForcedForTesting() { return replace_failure_forced.load(); }

}  // namespace internal

void SetReplaceFailureForTesting(bool fail) { replace_failure_forced.store(fail); }

}  // namespace heartbeat
}  // namespace cairn
