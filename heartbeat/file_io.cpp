// The replace logic of file_io.h over the platform primitives of file_io_internal.h.

#include "heartbeat/file_io.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "heartbeat/file_io_internal.h"
#include "heartbeat/name_hash.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr int kMaxTemporaryAttempts = 16;
// A refused replace is tried this many times, waiting kReplaceRetryFirstWaitMs (file_io.h),
// then twice as long each time (10 + 20 + 40 + 80 = 150 ms in all): long enough for a program
// that opens the file briefly (an indexer, a backup tool, the store's reader in a second copy),
// short enough not to hold up the scheduler thread.
constexpr int kReplaceAttempts = 5;

constexpr char16_t kTemporaryPrefix[] = u".hbtmp-";
constexpr char16_t kLegacyTemporaryInfix[] = u".tmp-";

std::atomic<uint64_t> temporary_counter{0};
std::atomic<int> replace_retry_first_wait_ms{kReplaceRetryFirstWaitMs};  // a test may set 0
std::mutex temporary_file_hook_mutex;
std::function<void(const std::u16string& path)> temporary_file_hook;  // guarded by the mutex

size_t FileNameStart(const std::u16string& path) {
  const size_t separator = path.find_last_of(u"/\\");
  return separator == std::u16string::npos ? 0 : separator + 1;
}

std::u16string Decimal(uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// True when `text` from `position` on is "<digits>-<digits>" and nothing else.
bool IsTwoNumbers(const std::u16string& text, size_t position) {
  int numbers = 0;
  bool in_number = false;
  for (size_t i = position; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      if (!in_number) ++numbers;
      in_number = true;
    } else if (c == u'-' && in_number && numbers == 1) {
      in_number = false;
    } else {
      return false;
    }
  }
  return numbers == 2 && in_number;
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Recognises the names of the store's temporary files for one heartbeat file (see
// IsTemporaryFileOf); the prefixes are computed once for a whole folder listing.
class TemporaryNameMatcher {
 public:
  explicit TemporaryNameMatcher(const std::u16string& path)
      : prefix_(kTemporaryPrefix + NameHash(path, FileNameStart(path)) + u"-"),
        legacy_prefix_(FileNameStart(path) == path.size()
                           ? std::u16string()
                           : path.substr(FileNameStart(path)) + kLegacyTemporaryInfix) {}

  bool Matches(const std::u16string& name) const {
    if (StartsWith(name, prefix_)) return IsTwoNumbers(name, prefix_.size());
    return !legacy_prefix_.empty() && StartsWith(name, legacy_prefix_) &&
           IsTwoNumbers(name, legacy_prefix_.size());
  }

 private:
  const std::u16string prefix_;
  const std::u16string legacy_prefix_;
};

// Removes the store's temporary files for `path` that a dead writer left behind.
void RemoveStaleTemporaryFiles(const std::u16string& path) {
  const std::u16string folder = path.substr(0, FileNameStart(path));
  const TemporaryNameMatcher matcher(path);
  internal::ForEachFolderEntry(folder.empty() ? u"." : folder, [&](const std::u16string& name) {
    if (!matcher.Matches(name)) return;
    int64_t age = 0;
    if (internal::FileAgeSeconds(folder + name, &age) && age >= kStaleTemporaryFileSeconds) {
      internal::RemoveFile(folder + name);
    }
  });
}

}  // namespace

std::u16string TemporaryFileName(const std::u16string& path, uint64_t process_id,
                                 uint64_t counter) {
  return kTemporaryPrefix + NameHash(path, FileNameStart(path)) + u"-" + Decimal(process_id) +
         u"-" + Decimal(counter);
}

bool IsTemporaryFileOf(const std::u16string& name, const std::u16string& path) {
  return TemporaryNameMatcher(path).Matches(name);
}

WriteStatus ReplaceFileContent(const std::u16string& path, const std::string& content) {
  const size_t name_start = FileNameStart(path);
  if (name_start == path.size()) return WriteStatus::kOpenFailed;  // no file name
  RemoveStaleTemporaryFiles(path);

  const std::u16string folder = path.substr(0, name_start);
  internal::TemporaryFile temporary;
  internal::CreateResult created = internal::CreateResult::kExists;
  for (int attempt = 0;
       attempt < kMaxTemporaryAttempts && created == internal::CreateResult::kExists; ++attempt) {
    created =
        internal::CreateAndFillFile(folder + TemporaryFileName(path, internal::CurrentProcessId(),
                                                               temporary_counter.fetch_add(1) + 1),
                                    content, &temporary);
  }
  if (created == internal::CreateResult::kWriteFailed) return WriteStatus::kWriteFailed;
  if (created != internal::CreateResult::kOk) return WriteStatus::kOpenFailed;
  {
    std::lock_guard<std::mutex> lock(temporary_file_hook_mutex);
    if (temporary_file_hook) temporary_file_hook(temporary.path);
  }

  int wait_ms = replace_retry_first_wait_ms.load();
  for (int attempt = 1;; ++attempt) {
    const internal::RenameResult renamed = internal::RenameOver(&temporary, path);
    if (renamed == internal::RenameResult::kOk) return WriteStatus::kOk;
    if (renamed == internal::RenameResult::kFailed) {
      internal::RemoveTemporaryFile(&temporary);
      return WriteStatus::kWriteFailed;
    }
    if (attempt == kReplaceAttempts) break;
    if (wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    wait_ms *= 2;
  }
  internal::RemoveTemporaryFile(&temporary);
  return internal::RewriteInPlace(path, content) ? WriteStatus::kOkInPlace
                                                 : WriteStatus::kWriteFailed;
}

void SetTemporaryFileHookForTesting(std::function<void(const std::u16string& path)> hook) {
  std::lock_guard<std::mutex> lock(temporary_file_hook_mutex);
  temporary_file_hook = std::move(hook);
}

void SetReplaceRetryFirstWaitForTesting(int milliseconds) {
  replace_retry_first_wait_ms.store(milliseconds);
}

}  // namespace heartbeat
}  // namespace cairn
