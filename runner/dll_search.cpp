#include "dll_search.h"

#include <windows.h>

bool RestrictDllSearchToProgramAndSystemFolders() {
  // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the application's folder, System32 and folders added with
  // AddDllDirectory (none are). Also drops the working directory from the legacy search order.
  const bool restricted = ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
  ::SetDllDirectoryW(L"");
  return restricted;
}
