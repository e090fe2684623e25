// The log file's clock, ids, and file and folder calls over Win32; files and folders through
// their extended-length form (long_path_win.h), so a profile folder of any length works.
#include <windows.h>

#include <string>

#include "logging/log_file_io.h"
#include "platform/long_path_win.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace internal {

const char kLogPathSeparator = '\\';

namespace {

// "<message> (error <code>)" for the calling thread's last error.
std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    message = NativeToUtf8(reinterpret_cast<const char16_t*>(text), static_cast<int32_t>(length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
  }
  ::LocalFree(text);
  return (message.empty() ? std::string("error") : message + ", error") + " " +
         std::to_string(code);
}

}  // namespace

// 100-nanosecond intervals from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

UtcTimestamp UtcTimestampNow() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks =
      ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
      kUnixEpochInFileTime;
  return {static_cast<int64_t>(ticks / 10000000), static_cast<int>((ticks / 10000) % 1000)};
}

UtcClockTime UtcCalendarTime(int64_t seconds) {
  const uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000 + kUnixEpochInFileTime;
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME parts{};
  ::FileTimeToSystemTime(&time, &parts);
  return {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond};
}

uint32_t CurrentProcessIdForLogFile() { return ::GetCurrentProcessId(); }

uint32_t CurrentThreadIdForLogFile() { return ::GetCurrentThreadId(); }

LogFileHandle CreateNewLogFile(const std::string& path, std::string* error) {
  // Appending, so a line another process appends is never overwritten; no delete sharing, so a
  // copy of the program cleaning up old files cannot remove a file in use.
  const HANDLE file = LongPathCreateFile(Utf8ToNative(path), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastErrorText();
    return kNoLogFile;
  }
  return reinterpret_cast<LogFileHandle>(file);
}

bool WriteLogFileBytes(LogFileHandle file, const char* data, size_t size, std::string* error) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &written, nullptr)) {
      *error = LastErrorText();
      return false;
    }
    if (written == 0) {
      *error = "nothing written";
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

void CloseLogFile(LogFileHandle file) {
  if (file != kNoLogFile) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::vector<std::string> ListLogFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = LongPathFindFirstFile(Utf8ToNative(folder + "\\*"), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(NativeToUtf8(reinterpret_cast<const char16_t*>(entry.cFileName),
                                 static_cast<int32_t>(wcslen(entry.cFileName))));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

bool RemoveLogFile(const std::string& path) {
  return LongPathDeleteFileByHandle(Utf8ToNative(path)) != FALSE;
}

}  // namespace internal
}  // namespace cairn
