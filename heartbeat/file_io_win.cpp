#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "heartbeat/file_io.h"
#include "heartbeat/file_io_internal.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr int kMaxTemporaryAttempts = 16;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile takes at most a DWORD per call.
constexpr size_t kMaxWriteChunk = 1u << 30;

const wchar_t* Wide(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

// Owns a C runtime stream.
class WindowsFile {
 public:
  explicit WindowsFile(std::FILE* file) : file_(file) {}
  ~WindowsFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// Owns a kernel file handle.
class WindowsHandle {
 public:
  explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
  ~WindowsHandle() { Close(); }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
    DWORD written = 0;
    if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool TouchFile(const std::u16string& path) {
  WindowsFile file(::_wfsopen(Wide(path), L"ab", _SH_DENYNO));
  return file.get() != nullptr;
}

ReadStatus ReadWholeFile(const std::u16string& path, int64_t max_size, std::string* content) {
  WindowsFile file(::_wfsopen(Wide(path), L"rb", _SH_DENYNO));
  if (file.get() == nullptr) return ReadStatus::kOpenFailed;
  if (::_fseeki64(file.get(), 0, SEEK_END) != 0) return ReadStatus::kSizeUnknown;
  const int64_t size = ::_ftelli64(file.get());
  if (size > max_size) return ReadStatus::kTooLarge;
  if (size < 0) return ReadStatus::kSizeUnknown;
  if (::_fseeki64(file.get(), 0, SEEK_SET) != 0) return ReadStatus::kReadFailed;

  std::string buffer(static_cast<size_t>(size), '\0');
  const size_t read = std::fread(&buffer[0], 1, buffer.size(), file.get());
  if (std::ferror(file.get())) return ReadStatus::kReadFailed;
  // A file that shrank since it was sized yields what it still holds.
  buffer.resize(read);
  *content = std::move(buffer);
  return ReadStatus::kOk;
}

WriteStatus ReplaceFileContent(const std::u16string& path, const std::string& content) {
  if (path.empty()) return WriteStatus::kOpenFailed;

  std::u16string temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kMaxTemporaryAttempts && created == INVALID_HANDLE_VALUE;
       ++attempt) {
    temporary = internal::NextTemporaryPath(path, ::GetCurrentProcessId());
    created = ::CreateFileW(Wide(temporary), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) return WriteStatus::kOpenFailed;

  WindowsHandle handle(created);
  const bool written =
      WriteAll(handle.get(), content.data(), content.size()) && ::FlushFileBuffers(handle.get());
  const bool closed = handle.Close();
  if (!written || !closed || internal::ReplaceFailureForcedForTesting() ||
      !::MoveFileExW(Wide(temporary), Wide(path),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(Wide(temporary));
    return WriteStatus::kWriteFailed;
  }
  return WriteStatus::kOk;
}

}  // namespace heartbeat
}  // namespace cairn
