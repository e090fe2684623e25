// file_io primitives over Win32 file handles. Every path reaches Windows in its extended-length
// form (long_path_win.h), so a heartbeat file works at any path length.
//
// Every handle grants read, write and delete sharing, so the store never keeps another program
// from opening, changing or removing its files. Delete sharing does not let a replace through,
// though: while any handle is open on the heartbeat file, the store's own in another copy of
// the program included, renaming a new file over it fails (ERROR_ACCESS_DENIED, or
// ERROR_SHARING_VIOLATION from a handle without delete sharing); ReplaceFileContent retries,
// then rewrites in place.

#include <windows.h>

#include <string>
#include <utility>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/file_io.h"
#include "heartbeat/file_io_internal.h"
#include "platform/long_path_win.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile and ReadFile take at most a DWORD per call.
constexpr size_t kMaxChunk = 1u << 30;

// Owns a kernel file handle.
class WindowsHandle {
 public:
  explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
  ~WindowsHandle() { Close(); }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Gives up ownership: the caller closes the handle.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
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
  return LongPathCreateFile(path, access, kShareAll, disposition, FILE_ATTRIBUTE_NORMAL);
}

// Marks the file of `handle` (opened with delete access) for deletion and closes the handle:
// the file goes once no handle is open on it. When the mark fails, the file is removed by name.
void DeleteThroughHandle(HANDLE handle, const std::u16string& path) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  const bool marked = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                   sizeof(disposition)) != FALSE;
  ::CloseHandle(handle);
  if (!marked) LongPathDeleteFile(path);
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

// Takes the temporary file's handle out of it, for the returned owner to close.
HANDLE TakeHandle(internal::TemporaryFile* file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file->native);
  file->native = -1;
  return handle;  // INVALID_HANDLE_VALUE is -1 too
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

CreateResult CreateAndFillFile(const std::u16string& path, const std::string& content,
                               TemporaryFile* file) {
  // Delete access on the creating handle keeps every other opener to delete sharing.
  WindowsHandle handle(OpenShared(path, GENERIC_WRITE | DELETE, CREATE_NEW));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
               ? CreateResult::kExists
               : CreateResult::kCreateFailed;
  }
  if (!WriteAll(handle.get(), content.data(), content.size()) ||
      InjectedFault(FileCall::kFlush) || !::FlushFileBuffers(handle.get())) {
    DeleteThroughHandle(handle.Release(), path);
    return CreateResult::kWriteFailed;
  }
  file->path = path;
  file->native = reinterpret_cast<intptr_t>(handle.Release());
  return CreateResult::kOk;
}

RenameResult RenameOver(TemporaryFile* from, const std::u16string& to) {
  // Renaming a file that is open is allowed when every handle on it shares delete, as the
  // store's own does.
  if (!InjectedFault(FileCall::kRename) &&
      LongPathMoveFile(from->path, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The handle follows the file to its new name. The content was flushed before the rename;
    // this asks the file system to write the file's changed metadata too. Windows offers no way
    // to flush a folder, so whether the new name is on the disk yet is not known here.
    const WindowsHandle handle(TakeHandle(from));
    ::FlushFileBuffers(handle.get());
    return RenameResult::kOk;
  }
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:  // a handle on either file without delete sharing
    case ERROR_ACCESS_DENIED:      // a handle on the target, even with delete sharing
    case ERROR_LOCK_VIOLATION:
      return RenameResult::kRefused;
    default:
      return RenameResult::kFailed;
  }
}

void RemoveTemporaryFile(TemporaryFile* file) {
  WindowsHandle handle(TakeHandle(file));
  if (InjectedFault(FileCall::kRemove)) return;
  if (!handle.valid()) {
    LongPathDeleteFile(file->path);
    return;
  }
  DeleteThroughHandle(handle.Release(), file->path);
}

TemporaryFile::~TemporaryFile() {
  if (native != -1) RemoveTemporaryFile(this);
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
  if (!InjectedFault(FileCall::kRemove)) LongPathDeleteFile(path);
}

void ForEachFolderEntry(const std::u16string& folder,
                        const std::function<void(const std::u16string& name)>& visit) {
  std::u16string pattern = folder;
  if (!pattern.empty() && pattern.back() != u'/' && pattern.back() != u'\\') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW entry;
  WindowsSearch search(InjectedFault(FileCall::kList) ? INVALID_HANDLE_VALUE
                                                      : LongPathFindFirstFile(pattern, &entry));
  if (search.get() == INVALID_HANDLE_VALUE) return;
  do {
    visit(reinterpret_cast<const char16_t*>(entry.cFileName));
  } while (::FindNextFileW(search.get(), &entry));
}

bool FileAgeSeconds(const std::u16string& path, int64_t* seconds) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (InjectedFault(FileCall::kStat) || !LongPathGetFileAttributesEx(path, &attributes) ||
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
