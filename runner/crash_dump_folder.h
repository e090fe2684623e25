#ifndef RUNNER_CRASH_DUMP_FOLDER_H_
#define RUNNER_CRASH_DUMP_FOLDER_H_

#include <string>

// The folder of the host's crash dumps, %LOCALAPPDATA%\Orvane\crashes, and the files in it:
//
//   orvanehub-<version>-<UTC time>-<process id>.dmp   one dump per crash
//   <dump file name>.reported                         beside a dump once a later start has
//                                                     logged it
//
// The folder is created only when a dump is written. At most kMaxCrashDumps dumps are kept:
// the oldest (by last write time) go first, with their markers. Nothing here touches any other
// folder under %LOCALAPPDATA%.

// How many dumps the folder keeps.
constexpr int kMaxCrashDumps = 10;

// The folder's path (without a trailing backslash), or empty when the local application data
// folder is unknown. Does not create it.
std::wstring CrashDumpFolder();

// The name of a dump written now: "orvanehub-", `version` (ASCII), "-", the UTC time as
// yyyymmddThhmmssZ, "-", `process_id`, ".dmp".
std::wstring CrashDumpFileName(const char* version, unsigned process_id);

// Creates `folder` and its parent when missing. True when it exists afterwards.
bool CreateCrashDumpFolder(const std::wstring& folder);

// Removes the oldest dumps of `folder` (and their markers) until at most kMaxCrashDumps remain,
// never removing `keep`, the file name of the dump just written.
void PruneCrashDumps(const std::wstring& folder, const std::wstring& keep);

// The newest dump of `folder` that no start has reported yet, as a full path, and how many
// other dumps are unreported (`*earlier_unreported`); empty when there is none. Every
// unreported dump is marked reported, so each is named once.
std::wstring TakeUnreportedCrashDump(const std::wstring& folder, int* earlier_unreported);

#endif  // RUNNER_CRASH_DUMP_FOLDER_H_
