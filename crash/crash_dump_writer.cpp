/*
 * Writes a minidump of a crashed process through dbghelp.dll and words the log line about it.
 * PrepareCrashDumpWriter comes first and resolves the library's functions; WriteCrashDump then
 * picks folder and name, creates the file, lets the library fill it while KeepOwnData is called
 * back, and prunes older dumps. It gives back either the dump's path or an empty string with
 * `problem` set, the pair that CrashLogMessage turns into text.
 */
#include "crash/crash_dump_writer.h"

#include <cstdio>
#include <cwchar>

#include "crash/bundle_folder.h"
#include "crash/crash_dump_folder.h"
#include "crash/owned_handle.h"
#include "platform/long_path_win.h"
#include "version.h"

namespace {

// MiniDumpWithDataSegs asks for the globals of every module; KeepOwnData takes the foreign ones
// out again.
constexpr MINIDUMP_TYPE kDumpType = static_cast<MINIDUMP_TYPE>(
    MiniDumpNormal | MiniDumpWithDataSegs | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);

std::string HexError(DWORD error) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(error));
  return text;
}

// True when `path` names a file directly inside `folder` (compared without regard to case, as
// Windows names files).
bool IsInFolder(const wchar_t* path, const std::wstring& folder) {
  if (path == nullptr || folder.empty()) return false;
  const size_t length = std::wcslen(path);
  // The length test comes first so that the index stays inside `path`. For the folder C:\app,
  // C:\apple\a.dll fails here because index 6 is a letter, while C:\app\sub\a.dll passes and is
  // turned down by the last check.
  if (length <= folder.size() + 1 || (path[folder.size()] != L'\\' && path[folder.size()] != L'/'))
    return false;
  if (::CompareStringOrdinal(path, static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
    return false;
  return std::wcspbrk(path + folder.size() + 1, L"\\/") == nullptr;
}

// What the callback of one dump sees.
struct DumpInProgress {
  const CrashDumpWriter* writer;
  DWORD process_id;
  bool started = false;
};

// Keeps the data segments of the bundle's own modules only: a system or injected module's
// globals are not ours to collect.
BOOL CALLBACK KeepOwnData(void* parameter, PMINIDUMP_CALLBACK_INPUT input,
                          PMINIDUMP_CALLBACK_OUTPUT output) {
  auto* dump = static_cast<DumpInProgress*>(parameter);
  // The first callback, whatever its type, announces the dump; `started` keeps later ones from
  // doing so again.
  if (!dump->started) {
    dump->started = true;
    if (dump->writer->dump_started != nullptr) dump->writer->dump_started(dump->process_id);
  }
  if (input == nullptr || output == nullptr) return TRUE;
  if (input->CallbackType == ModuleCallback) {
    if (!IsInFolder(input->Module.FullPath, dump->writer->bundle_folder)) {
      output->ModuleWriteFlags &= ~ModuleWriteDataSeg;
    }
  }
  return TRUE;
}

}  // namespace

CrashDumpWriter PrepareCrashDumpWriter(HANDLE process, const std::wstring& bundle_folder) {
  CrashDumpWriter writer;
  writer.bundle_folder = bundle_folder;
  // The library is never freed, since the returned writer keeps a pointer into it.
  HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dbghelp == nullptr) return writer;
  auto find = [dbghelp](const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(dbghelp, name));
  };
  writer.write_dump = reinterpret_cast<decltype(writer.write_dump)>(find("MiniDumpWriteDump"));
  auto set_options = reinterpret_cast<decltype(&::SymSetOptions)>(find("SymSetOptions"));
  auto initialize = reinterpret_cast<decltype(&::SymInitializeW)>(find("SymInitializeW"));
  // Symbol setup is optional: without it the writer can still dump. FALSE keeps the symbol handler
  // from enumerating the process's modules here.
  if (set_options != nullptr && initialize != nullptr) {
    set_options(SYMOPT_DEFERRED_LOADS);
    initialize(process, nullptr, FALSE);
  }
  return writer;
}

std::wstring WriteCrashDump(const CrashDumpWriter& writer, const CrashToDump& crash,
                            std::string* problem) {
  if (writer.write_dump == nullptr) {
    *problem = "dbghelp.dll cannot be loaded";
    return L"";
  }
  const std::wstring folder = CrashDumpFolder(/*create=*/true);
  if (folder.empty()) {
    *problem = "the crash dump folder cannot be made under the local application data folder";
    return L"";
  }
  const std::wstring name = CrashDumpFileName(ORVANE_VERSION_TEXT, crash.process_id);
  const std::wstring path = folder + L"\\" + name;
  const std::u16string native_path = NativeOf(path);
  OwnedHandle file(cairn::LongPathCreateFile(native_path, GENERIC_WRITE, 0, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL));
  if (!file.Valid()) {
    *problem = "cannot create " + Utf8Of(path) + " (error " +
               HexError(::GetLastError()) + ")";
    return L"";
  }
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = crash.thread_id;
  exception.ExceptionPointers = reinterpret_cast<PEXCEPTION_POINTERS>(crash.pointers);
  // TRUE means the pointers are addresses in the crashed process, not in this one.
  exception.ClientPointers = crash.client_pointers ? TRUE : FALSE;
  MINIDUMP_CALLBACK_INFORMATION callback;
  DumpInProgress in_progress = {&writer, crash.process_id};
  callback.CallbackRoutine = KeepOwnData;
  callback.CallbackParam = &in_progress;
  const BOOL written = writer.write_dump(crash.process, crash.process_id, file.Get(), kDumpType,
                                         &exception, nullptr, &callback);
  // Saved at once, because closing and deleting the file can overwrite the last error.
  const DWORD error = ::GetLastError();
  // The file was opened without sharing, so it must be closed before it can be deleted.
  file.Reset();
  if (!written) {
    cairn::LongPathDeleteFile(native_path);
    *problem = "writing " + Utf8Of(path) + " failed (error " + HexError(error) + ")";
    return L"";
  }
  // Comes after a complete write, so a failed dump costs no older one.
  PruneCrashDumps(folder, name);
  return path;
}

std::string CrashLogMessage(uint32_t code, uint64_t address, uint32_t thread_id,
                            const std::wstring& dump, const std::string& problem) {
  char line[1024];
  // Text beyond 1023 characters is cut off. The temporary from Utf8Of lives until the call
  // returns, so its pointer stays valid.
  std::snprintf(line, sizeof(line), "the host crashed: exception 0x%08lX at %p on thread %lu; %s%s",
                static_cast<unsigned long>(code), reinterpret_cast<void*>(address),
                static_cast<unsigned long>(thread_id),
                dump.empty() ? "no crash dump: " : "crash dump: ",
                dump.empty() ? problem.c_str() : Utf8Of(dump).c_str());
  return line;
}
