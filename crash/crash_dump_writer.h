#ifndef CRASH_CRASH_DUMP_WRITER_H_
#define CRASH_CRASH_DUMP_WRITER_H_

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <cstdint>
#include <string>

// Writes a crash dump of a process with the system's dbghelp.dll: used by the crash handler
// process for the host, and by the host itself as the fallback when no handler is there.
//
// What a dump holds: the exception, every thread with its registers and stack, the list of
// loaded and unloaded modules, and the data segments (global variables) of the modules in the
// bundle's folder only; never the heap, nor the globals of system or injected modules.

// dbghelp.dll, loaded and set up for `process`. Prepare it before any crash: loading a
// library at the crash could need the loader lock the crashed thread holds.
struct CrashDumpWriter {
  decltype(&::MiniDumpWriteDump) write_dump = nullptr;  // null when dbghelp.dll cannot load
  std::wstring bundle_folder;  // the folder of the modules whose globals the dump keeps
  // Called once per dump when the writer has begun, with the dumped process's id; null for
  // none. A test hook of the handler (crash_handler.h).
  void (*dump_started)(unsigned long process_id) = nullptr;
};

// Loads dbghelp.dll and sets up symbol handling for `process` so that writing a dump never
// reads any module's symbols (some dump writers do unless told otherwise; Wine's takes about a
// minute so). `bundle_folder`: see CrashDumpWriter.
CrashDumpWriter PrepareCrashDumpWriter(HANDLE process, const std::wstring& bundle_folder);

// What the crash was; `pointers` is the crashed process's EXCEPTION_POINTERS*, an address in
// that process when `client_pointers`, else in this one.
struct CrashToDump {
  HANDLE process = nullptr;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  uint64_t pointers = 0;
  bool client_pointers = false;
};

// Writes the dump of `crash` into the crash dump folder (created when missing) as a new file
// (never over an existing one) and prunes the folder. Returns the dump's path, or empty with why in `*problem`.
std::wstring WriteCrashDump(const CrashDumpWriter& writer, const CrashToDump& crash,
                            std::string* problem);

// The log line of a crash (without the level prefix): the code, address and thread, and the
// dump's path or why there is none.
std::string CrashLogMessage(uint32_t code, uint64_t address, uint32_t thread_id,
                            const std::wstring& dump, const std::string& problem);

#endif  // CRASH_CRASH_DUMP_WRITER_H_
