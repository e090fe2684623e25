#include "crash_dump_writer.h"

#include <cstdio>
#include <cwchar>

#include "crash_dump_folder.h"
#include "platform/long_path_win.h"
#include "platform/text_conversion.h"
#include "version.h"

namespace {

constexpr MINIDUMP_TYPE kDumpType = static_cast<MINIDUMP_TYPE>(
    MiniDumpNormal | MiniDumpWithDataSegs | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);

std::string HexError(DWORD error) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(error));
  return text;
}

std::string Utf8Of(const std::wstring& text) {
  const std::u16string native(text.begin(), text.end());
  return cairn::NativeToUtf8(native);
}

// True when `path` names a file directly inside `folder` (compared without regard to case, as
// Windows names files).
bool IsInFolder(const wchar_t* path, const std::wstring& folder) {
  if (path == nullptr || folder.empty()) return false;
  const size_t length = std::wcslen(path);
  if (length <= folder.size() + 1 || (path[folder.size()] != L'\\' && path[folder.size()] != L'/'))
    return false;
  if (::CompareStringOrdinal(path, static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
    return false;
  return std::wcspbrk(path + folder.size() + 1, L"\\/") == nullptr;
}

// Keeps the data segments of the bundle's own modules only: a system or injected module's
// globals are not ours to collect.
BOOL CALLBACK KeepOwnData(void* parameter, PMINIDUMP_CALLBACK_INPUT input,
                          PMINIDUMP_CALLBACK_OUTPUT output) {
  if (input == nullptr || output == nullptr) return TRUE;
  if (input->CallbackType == ModuleCallback) {
    const std::wstring* bundle_folder = static_cast<const std::wstring*>(parameter);
    if (!IsInFolder(input->Module.FullPath, *bundle_folder)) {
      output->ModuleWriteFlags &= ~ModuleWriteDataSeg;
    }
  }
  return TRUE;
}

}  // namespace

CrashDumpWriter PrepareCrashDumpWriter(HANDLE process, const std::wstring& bundle_folder) {
  CrashDumpWriter writer;
  writer.bundle_folder = bundle_folder;
  HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dbghelp == nullptr) return writer;
  auto find = [dbghelp](const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(dbghelp, name));
  };
  writer.write_dump = reinterpret_cast<decltype(writer.write_dump)>(find("MiniDumpWriteDump"));
  auto set_options = reinterpret_cast<decltype(&::SymSetOptions)>(find("SymSetOptions"));
  auto initialize = reinterpret_cast<decltype(&::SymInitializeW)>(find("SymInitializeW"));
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
  const std::u16string native_path(path.begin(), path.end());
  HANDLE file = cairn::LongPathCreateFile(native_path, GENERIC_WRITE, 0, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = "cannot create " + Utf8Of(path) + " (error " +
               HexError(::GetLastError()) + ")";
    return L"";
  }
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = crash.thread_id;
  exception.ExceptionPointers = reinterpret_cast<PEXCEPTION_POINTERS>(crash.pointers);
  exception.ClientPointers = crash.client_pointers ? TRUE : FALSE;
  MINIDUMP_CALLBACK_INFORMATION callback;
  callback.CallbackRoutine = KeepOwnData;
  callback.CallbackParam = const_cast<std::wstring*>(&writer.bundle_folder);
  const BOOL written = writer.write_dump(crash.process, crash.process_id, file, kDumpType,
                                         &exception, nullptr, &callback);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    cairn::LongPathDeleteFile(native_path);
    *problem = "writing " + Utf8Of(path) + " failed (error " + HexError(error) + ")";
    return L"";
  }
  PruneCrashDumps(folder, name);
  return path;
}

std::string CrashLogMessage(uint32_t code, uint64_t address, uint32_t thread_id,
                            const std::wstring& dump, const std::string& problem) {
  char line[1024];
  std::snprintf(line, sizeof(line), "the host crashed: exception 0x%08lX at %p on thread %lu; %s%s",
                static_cast<unsigned long>(code), reinterpret_cast<void*>(address),
                static_cast<unsigned long>(thread_id),
                dump.empty() ? "no crash dump: " : "crash dump: ",
                dump.empty() ? problem.c_str() : Utf8Of(dump).c_str());
  return line;
}
