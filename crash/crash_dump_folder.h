#ifndef CRASH_CRASH_DUMP_FOLDER_H_
#define CRASH_CRASH_DUMP_FOLDER_H_

#include <string>

// The folder of the host's crash dumps, %LOCALAPPDATA%\Orvane\crashes (platform/app_data_dir),
// and the files in it:
//
//   orvanehub-<version>-<UTC time>-<process id>.dmp   one dump per crash
//   <dump file name>.reported                         beside a dump once a later start has
//                                                     logged it
//
// The folder is created only when a dump is written, and refused (as if unknown) when a link or
// reparse point stands anywhere on its chain below the local application data folder. At most
// kMaxCrashDumps dumps are kept: the oldest (by last write time, ties by name) go first, each
// marker only together with its dump, each removed through a handle of the file it checked
// (never through a link). Nothing here touches any other folder under %LOCALAPPDATA%. Files are reached through
// their extended-length form (platform/long_path_win.h), so a folder of any length works.
// No state; safe from any thread.

// How many dumps the folder keeps.
constexpr int kMaxCrashDumps = 10;

// The folder's path with backslash separators (without a trailing one), or empty when the
// local application data folder is unknown or a level of the folder is a link. With `create`, the folder and its parent are
// created when missing, and empty is returned when that fails.
std::wstring CrashDumpFolder(bool create = false);

// The name of a dump written now: "orvanehub-", `version` (ASCII), "-", the UTC time as
// yyyymmddThhmmssZ, "-", `process_id`, ".dmp".
std::wstring CrashDumpFileName(const char* version, unsigned process_id);

// Removes the oldest dumps of `folder` until at most kMaxCrashDumps remain, never removing
// `keep`, the file name of the dump just written. A dump's marker is removed only once the
// dump itself is gone; a dump that cannot be removed stays with its marker and is counted as
// kept.
void PruneCrashDumps(const std::wstring& folder, const std::wstring& keep);

// The newest dump of `folder` that no start has reported yet, as a full path, and how many
// other dumps are unreported (`*earlier_unreported`); empty when there is none. Every
// unreported dump is marked reported, so each is named once: the marker is claimed by creating
// it exclusively, so of two starts at the same time only one names a dump. A marker that
// cannot be made for another reason leaves the dump to be named again next time.
std::wstring TakeUnreportedCrashDump(const std::wstring& folder, int* earlier_unreported);

#endif  // CRASH_CRASH_DUMP_FOLDER_H_
