/*
 * Names, lists, marks and prunes crash dumps, with the folder itself as the only state: a dump
 * counts as reported when a marker file stands beside it. Pruning and reporting both walk one
 * sorted listing, oldest first, so pruning deletes from the front and reporting ends on the
 * newest. Folder and file paths are passed in as plain strings, and no function here keeps
 * anything between calls.
 */
#include "crash_dump_folder.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t kDumpPattern[] = L"orvanehub-*.dmp";
constexpr wchar_t kReportedSuffix[] = L".reported";

struct DumpFile {
  std::wstring name;
  ULONGLONG written = 0;  // last write time, FILETIME units
};

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return folder + L"\\" + name;
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The dumps of `folder`, oldest first (ties by name, so the order is total).
std::vector<DumpFile> ListDumps(const std::wstring& folder) {
  std::vector<DumpFile> dumps;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Join(folder, kDumpPattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return dumps;
  do {
    // In a do-while, continue jumps to the FindNextFileW condition, so a skipped entry still
    // advances the search.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // The pattern also matches longer extensions ("*.dmp" is "*.dmp*" to the system).
    const std::wstring name = found.cFileName;
    // The size check comes first because size() - 4 is unsigned and would wrap for a shorter name,
    // making compare throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, L".dmp") != 0) continue;
    DumpFile dump;
    dump.name = name;
    // The two 32-bit halves form one comparable number: high 1 and low 5 give 4294967301.
    dump.written = (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                   found.ftLastWriteTime.dwLowDateTime;
    dumps.push_back(std::move(dump));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(dumps.begin(), dumps.end(), [](const DumpFile& a, const DumpFile& b) {
    return a.written != b.written ? a.written < b.written : a.name < b.name;
  });
  return dumps;
}

}  // namespace

std::wstring CrashDumpFolder() {
  wchar_t* local_app_data = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr,
                                       &local_app_data))) {
    folder = std::wstring(local_app_data) + L"\\Orvane\\crashes";
  }
  ::CoTaskMemFree(local_app_data);
  return folder;
}

std::wstring CrashDumpFileName(const char* version, unsigned process_id) {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  wchar_t time_text[32];
  std::swprintf(time_text, 32, L"%04u%02u%02uT%02u%02u%02uZ", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  std::wstring name = L"orvanehub-";
  for (const char* c = version; *c != '\0'; ++c) name += static_cast<wchar_t>(*c);
  name += L"-";
  name += time_text;
  name += L"-" + std::to_wstring(process_id) + L".dmp";
  return name;
}

bool CreateCrashDumpFolder(const std::wstring& folder) {
  // CreateDirectoryW makes one level only, so the parent comes first. Its results are ignored
  // because it also fails for a folder that already exists; the attributes read afterwards decide,
  // and a plain file of that name gives false.
  const size_t last_separator = folder.find_last_of(L'\\');
  if (last_separator != std::wstring::npos) {
    ::CreateDirectoryW(folder.substr(0, last_separator).c_str(), nullptr);
  }
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void PruneCrashDumps(const std::wstring& folder, const std::wstring& keep) {
  std::vector<DumpFile> dumps = ListDumps(folder);
  // The comparison guards the unsigned subtraction: 12 dumps give 2, while 7 give 0 instead of
  // wrapping.
  size_t excess = dumps.size() > static_cast<size_t>(kMaxCrashDumps)
                      ? dumps.size() - static_cast<size_t>(kMaxCrashDumps)
                      : 0;
  for (const DumpFile& dump : dumps) {
    if (excess == 0) break;
    // Skipping the kept dump leaves the excess unchanged, so the next oldest goes in its place.
    // Likewise, a dump that cannot be deleted is not counted.
    if (dump.name == keep) continue;
    const std::wstring path = Join(folder, dump.name);
    if (::DeleteFileW(path.c_str())) --excess;
    ::DeleteFileW((path + kReportedSuffix).c_str());
  }
}

std::wstring TakeUnreportedCrashDump(const std::wstring& folder, int* earlier_unreported) {
  *earlier_unreported = 0;
  std::wstring newest;
  for (const DumpFile& dump : ListDumps(folder)) {
    const std::wstring path = Join(folder, dump.name);
    const std::wstring marker = path + kReportedSuffix;
    if (FileExists(marker)) continue;
    HANDLE created = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    // A marker that cannot be made: the dump stays unreported and is named again next time.
    if (created != INVALID_HANDLE_VALUE) ::CloseHandle(created);
    // Counts the previous candidate just before it is replaced: three unreported dumps return the
    // third and a count of 2.
    if (!newest.empty()) ++*earlier_unreported;
    newest = path;
  }
  return newest;
}
