/*
 * Names, lists, prunes and reports the crash dumps of one folder, keeping its whole record on disk
 * in file names and write times. Pruning and reporting both walk the list from ListDumps, oldest
 * first: PruneCrashDumps deletes from the front, while TakeUnreportedCrashDump returns the last
 * dump it gets to claim. A dump counts as reported once a file with its name plus kReportedSuffix
 * exists. Names from CrashDumpFileName have to match kDumpPattern and IsDumpName, or new dumps
 * would be neither pruned nor reported.
 */
#include "crash/crash_dump_folder.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "crash/bundle_folder.h"
#include "platform/app_data_dir.h"
#include "platform/long_path_win.h"
#include "platform/product_identity.h"
#include "platform/text_conversion.h"

namespace {

constexpr wchar_t kDumpPattern[] = L"" PRODUCT_PROGRAM_NAME "-*.dmp";
constexpr wchar_t kDumpSuffix[] = L".dmp";
constexpr wchar_t kReportedSuffix[] = L".reported";

struct DumpFile {
  std::wstring name;
  ULONGLONG written = 0;  // last write time, FILETIME units
};

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return folder + L"\\" + name;
}

bool IsDumpName(const std::wstring& name) {
  const size_t suffix = std::wcslen(kDumpSuffix);
  return name.size() > suffix && name.compare(name.size() - suffix, suffix, kDumpSuffix) == 0;
}

// The dumps of `folder`, oldest first (ties by name, so the order is total).
std::vector<DumpFile> ListDumps(const std::wstring& folder) {
  std::vector<DumpFile> dumps;
  WIN32_FIND_DATAW found;
  HANDLE search = cairn::LongPathFindFirstFile(NativeOf(Join(folder, kDumpPattern)), &found);
  // A missing folder or one without dumps gives an empty list, so the callers then do nothing.
  if (search == INVALID_HANDLE_VALUE) return dumps;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // The pattern also matches longer extensions ("*.dmp" is "*.dmp*" to the system).
    const std::wstring name = found.cFileName;
    if (!IsDumpName(name)) continue;
    DumpFile dump;
    dump.name = name;
    // The two halves are joined so that times compare as single numbers.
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

std::wstring CrashDumpFolder(bool create) {
  const std::string folder = cairn::AppDataDirWithoutLinks(PRODUCT_DATA_FOLDER "/crashes", create);
  const std::u16string native = cairn::Utf8ToNative(folder);
  std::wstring path(native.begin(), native.end());
  // The system does not turn slashes into backslashes in extended-length paths.
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring CrashDumpFileName(const char* version, unsigned process_id) {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  wchar_t time_text[32];
  std::swprintf(time_text, 32, L"%04u%02u%02uT%02u%02u%02uZ", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  std::wstring name = L"" PRODUCT_PROGRAM_NAME "-";
  for (const char* c = version; *c != '\0'; ++c) name += static_cast<wchar_t>(*c);
  name += L"-";
  name += time_text;
  name += L"-" + std::to_wstring(process_id) + kDumpSuffix;
  return name;
}

void PruneCrashDumps(const std::wstring& folder, const std::wstring& keep) {
  std::vector<DumpFile> dumps = ListDumps(folder);
  // Sizes are unsigned, so the difference is taken only when positive: 12 dumps give 2, and 7 give
  // 0 rather than a huge number.
  size_t excess = dumps.size() > static_cast<size_t>(kMaxCrashDumps)
                      ? dumps.size() - static_cast<size_t>(kMaxCrashDumps)
                      : 0;
  for (const DumpFile& dump : dumps) {
    if (excess == 0) break;
    // Skipped without lowering `excess`, so a newer dump goes instead: with 12 dumps and `keep`
    // the oldest, the second and third are deleted.
    if (dump.name == keep) continue;
    const std::wstring path = Join(folder, dump.name);
    // A dump that stays keeps its marker: without it the next start would name it as new.
    if (!cairn::LongPathDeleteFileByHandle(NativeOf(path))) continue;
    --excess;
    cairn::LongPathDeleteFileByHandle(NativeOf(path + kReportedSuffix));
  }
}

std::wstring TakeUnreportedCrashDump(const std::wstring& folder, int* earlier_unreported) {
  *earlier_unreported = 0;
  std::wstring newest;
  for (const DumpFile& dump : ListDumps(folder)) {
    const std::wstring path = Join(folder, dump.name);
    HANDLE marker = cairn::LongPathCreateFile(NativeOf(path + kReportedSuffix), GENERIC_WRITE, 0,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (marker != INVALID_HANDLE_VALUE) {
      ::CloseHandle(marker);
    } else if (::GetLastError() == ERROR_FILE_EXISTS ||
               ::GetLastError() == ERROR_ALREADY_EXISTS) {
      continue;  // reported before, or claimed by another start just now
    }
    // Also reached when the marker failed for another reason, so that dump is still named. With
    // dumps 0 to 3 unreported except 1, `newest` becomes 0, 2, then 3, and the count ends at 2.
    if (!newest.empty()) ++*earlier_unreported;
    newest = path;
  }
  return newest;
}
