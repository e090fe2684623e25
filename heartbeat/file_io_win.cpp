// file_io primitives over Win32 file handles. Every handle grants read, write and delete
// sharing, so neither a reader in a second copy of the program nor the store itself keeps
// another writer's replace from happening.

#include <windows.h>

#include <string>
#include <utility>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/file_io.h"
#include "heartbeat/file_io_internal.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile and ReadFile take at most a DWORD per call.
constexpr size_t kMaxChunk = 1u << 30;

const wchar_t* Wide(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

// Owns a kernel file handle.
class WindowsHandle {
 public:
  explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
  ~WindowsHandle() { Close(); }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const BOOL closed =
        InjectedFault(FileCall::kClose) ? (::CloseHandle(handle_), FALSE) : ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

// Owns a FindFirstFileW search.
class WindowsSearch {
 public:
  explicit WindowsSearch(HANDLE handle) : handle_(handle) {}
  ~WindowsSearch() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  WindowsSearch(const WindowsSearch&) = delete;
  WindowsSearch& operator=(const WindowsSearch&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE OpenShared(const std::u16string& path, DWORD access, DWORD disposition) {
  if (InjectedFault(access == GENERIC_READ ? FileCall::kOpen : FileCall::kCreate)) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(Wide(path), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk);
    DWORD written = 0;
    if (InjectedFault(FileCall::kWrite) || !::WriteFile(handle, data, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

int64_t FileTimeTo100Ns(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

}  // namespace

bool TouchFile(const std::u16string& path) {
  WindowsHandle file(OpenShared(path, FILE_APPEND_DATA, OPEN_ALWAYS));
  return file.valid();
}

ReadStatus ReadWholeFile(const std::u16string& path, int64_t max_size, std::string* content) {
  WindowsHandle file(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.valid()) return ReadStatus::kOpenFailed;
  LARGE_INTEGER size;
  if (InjectedFault(FileCall::kSize) || !::GetFileSizeEx(file.get(), &size)) {
    return ReadStatus::kSizeUnknown;
  }
  if (size.QuadPart > max_size) return ReadStatus::kTooLarge;
  if (size.QuadPart < 0) return ReadStatus::kSizeUnknown;

  std::string buffer(static_cast<size_t>(size.QuadPart), '\0');
  size_t filled = 0;
  while (filled < buffer.size()) {
    const size_t left = buffer.size() - filled;
    DWORD read = 0;
    if (InjectedFault(FileCall::kRead) ||
        !::ReadFile(file.get(), &buffer[filled],
                    static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk), &read, nullptr)) {
      return ReadStatus::kReadFailed;
    }
    if (read == 0) break;  // A file that shrank since it was sized yields what it still holds.
    filled += read;
  }
  buffer.resize(filled);
  *content = std::move(buffer);
  return ReadStatus::kOk;
}

namespace internal {

CreateResult CreateAndFillFile(const std::u16string& path, const std::string& content) {
  WindowsHandle file(OpenShared(path, GENERIC_WRITE, CREATE_NEW));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
               ? CreateResult::kExists
               : CreateResult::kCreateFailed;
  }
  const bool written = WriteAll(file.get(), content.data(), content.size()) &&
                       !InjectedFault(FileCall::kFlush) && ::FlushFileBuffers(file.get());
  if (!file.Close() || !written) {
    ::DeleteFileW(Wide(path));
    return CreateResult::kWriteFailed;
  }
  return CreateResult::kOk;
}

RenameResult RenameOver(const std::u16string& from, const std::u16string& to) {
  if (!InjectedFault(FileCall::kRename) &&
      ::MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return RenameResult::kOk;
  }
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:  // a handle on either file without delete sharing
    case ERROR_ACCESS_DENIED:      // the same, as some file systems report it
    case ERROR_LOCK_VIOLATION:
      return RenameResult::kRefused;
    default:
      return RenameResult::kFailed;
  }
}

bool RewriteInPlace(const std::u16string& path, const std::string& content) {
  WindowsHandle file(OpenShared(path, GENERIC_WRITE, OPEN_ALWAYS));
  if (!file.valid()) return false;
  const bool written = WriteAll(file.get(), content.data(), content.size()) &&
                       !InjectedFault(FileCall::kWrite) && ::SetEndOfFile(file.get()) &&
                       !InjectedFault(FileCall::kFlush) && ::FlushFileBuffers(file.get());
  return file.Close() && written;
}

void RemoveFile(const std::u16string& path) {
  if (!InjectedFault(FileCall::kRemove)) ::DeleteFileW(Wide(path));
}

void ForEachFolderEntry(const std::u16string& folder,
                        const std::function<void(const std::u16string& name)>& visit) {
  std::u16string pattern = folder;
  if (!pattern.empty() && pattern.back() != u'/' && pattern.back() != u'\\') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW entry;
  WindowsSearch search(InjectedFault(FileCall::kList) ? INVALID_HANDLE_VALUE
                                                      : ::FindFirstFileW(Wide(pattern), &entry));
  if (search.get() == INVALID_HANDLE_VALUE) return;
  do {
    visit(reinterpret_cast<const char16_t*>(entry.cFileName));
  } while (::FindNextFileW(search.get(), &entry));
}

bool FileAgeSeconds(const std::u16string& path, int64_t* seconds) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (InjectedFault(FileCall::kStat) ||
      !::GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return false;
  }
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  *seconds = (FileTimeTo100Ns(now) - FileTimeTo100Ns(attributes.ftLastWriteTime)) / 10000000;
  return true;
}

uint64_t CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace internal
}  // namespace heartbeat
}  // namespace cairn
