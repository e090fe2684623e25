#ifndef CRASH_CRASH_PROTOCOL_H_
#define CRASH_CRASH_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "platform/product_identity.h"

// The protocol between the host and its crash handler process: how the handler is started, the
// block of memory the two share, the time each side may take at a crash, and how the handler
// ends. Portable (no system header), so that its rules are tested on every platform.
//
// 1. Start. Once its first frame is shown, the host creates the block (a section of
//    sizeof(CrashHandoff)), fills in everything but the crash_* fields, and starts
//    kCrashHandlerFileName from its own folder with the command line of BuildCommandLine. The
//    handler accepts only a host that is kHostFileName from the handler's own folder, opens it
//    with the rights it needs, duplicates the section and the handles the block names into
//    itself, prepares its dump writer and signals ready_event. The host waits up to
//    kHandlerStartTimeLimitMs for that.
// 2. Crash. The crashing thread writes the crash_* fields, then signals crash_event, and waits
//    up to kHostWaitsForHandlerMs for the handler to end it. The handler holds the host in a
//    job object that ends the host if the handler itself dies, writes the dump (within
//    kDumpTimeLimitMs, else it goes on without one), reads the host's unwritten log lines
//    through the log_* fields, ends the host with the crash's code, and only then writes the
//    host's lines and its ERROR line to the log file and the host's standard output.
// 3. End. The handler ends with the host, whether it crashed or not: it lives exactly as long
//    as the host does (a host that ended without a crash ends it with kHandlerExitHostEnded).
//
// Handle values and addresses in the block are the host's own: the handler duplicates the
// handles with DuplicateHandle and reads the addresses with ReadProcessMemory.

// The block's layout. Its size is its version: the handler refuses a block of another size.
struct CrashHandoff {
  uint32_t size = sizeof(CrashHandoff);
  // Set by the crashing thread before it signals crash_event.
  uint32_t crash_thread_id = 0;
  uint64_t crash_exception_pointers = 0;  // EXCEPTION_POINTERS* in the host
  uint32_t crash_code = 0;
  uint32_t reserved = 0;
  uint64_t crash_address = 0;
  // Handles of the host, set before the handler starts.
  uint64_t crash_event = 0;      // the host signals a crash
  uint64_t ready_event = 0;      // the handler signals that it is ready
  uint64_t standard_output = 0;  // 0 when the host has none
  // The host's log file buffer (logging/log_file.h, LogFileBufferLocation): addresses in the
  // host; 0 when the host writes no log file.
  uint64_t log_buffer = 0;           // const char[log_buffer_capacity]
  uint64_t log_buffer_capacity = 0;
  uint64_t log_buffered = 0;         // const size_t*: bytes of log_buffer not yet written
  uint64_t log_written = 0;          // const uint64_t*: bytes written to the file so far
  // The host's log file (UTF-16, terminated), or empty.
  char16_t log_file[2048] = {};
};
static_assert(sizeof(CrashHandoff) % 8 == 0, "the block is laid out without trailing padding");

// The file names, both in the bundle's folder.
constexpr wchar_t kHostFileName[] = L"" PRODUCT_PROGRAM_NAME ".exe";
constexpr wchar_t kCrashHandlerFileName[] = L"" PRODUCT_PROGRAM_NAME "-crash-handler.exe";

// What the host tells the handler on its command line.
struct CrashHandlerArguments {
  uint32_t protocol_version = 0;  // kCrashProtocolVersion
  uint32_t host_process_id = 0;   // never 0
  uint64_t section_handle = 0;    // the block's section, a handle value of the host; never 0
};
// Changed with every change of the block or the command line: a handler of another build
// refuses the host.
constexpr uint32_t kCrashProtocolVersion = 2;

// The command line that starts `program` (a full path) for `arguments`:
//   "PROGRAM" VERSION HOST_PROCESS_ID SECTION_HANDLE
// the numbers in decimal, one space apart.
std::wstring BuildCommandLine(const std::wstring& program, const CrashHandlerArguments& arguments);

// Reads a command line of BuildCommandLine (the whole line, program included, as the system
// gives it). False, leaving *arguments untouched, for anything else: a field missing or extra,
// a number with a sign, a leading zero, a character that is no digit or out of its type's
// range, a zero process id or section handle, another protocol version, a program name
// without its quotes.
bool ParseCommandLine(const std::wstring& command_line, CrashHandlerArguments* arguments);

// The time budget of a crash, in milliseconds from the crashing thread's signal. The host
// promises (docs/support.md, "A crash") to end within kCrashTimeLimitMs of a crash, with or
// without a report, whatever state the crash left it in.
struct CrashTimeBudget {
  // The handler's limit for the dump: past it, the handler ends the host without one. Writing
  // the dump suspends the host's threads, its waiting one included, so the host's own time
  // limit cannot stand in for this one.
  uint32_t dump_ms;
  // What the handler may take after the dump until the host is ended: reading the host's
  // unwritten log lines and ending it.
  uint32_t handler_ends_host_ms;
  // The crashing thread's wait for the handler to end it; past it, the host ends itself.
  uint32_t host_waits_for_handler_ms;
  // Without a handler: the in-process fallback's limit for its log line.
  uint32_t fallback_log_line_ms;
  // The crashing thread ends the process itself by then, whatever happened to the report.
  uint32_t host_ends_itself_ms;
  // The promise.
  uint32_t crash_limit_ms;

  // True when every part fits in the one after it: the handler ends the host before the host
  // gives up on it, and the host ends itself before the promised limit.
  constexpr bool Holds() const {
    return dump_ms + handler_ends_host_ms <= host_waits_for_handler_ms &&
           host_waits_for_handler_ms <= host_ends_itself_ms &&
           fallback_log_line_ms <= host_ends_itself_ms &&
           host_ends_itself_ms <= crash_limit_ms && dump_ms > 0 && handler_ends_host_ms > 0;
  }
};
constexpr CrashTimeBudget kCrashTimeBudget = {
    /*dump_ms=*/6000,
    /*handler_ends_host_ms=*/2000,
    /*host_waits_for_handler_ms=*/9000,
    /*fallback_log_line_ms=*/3000,
    /*host_ends_itself_ms=*/9500,
    /*crash_limit_ms=*/10000,
};
static_assert(kCrashTimeBudget.Holds(), "the crash's time budget does not add up");
constexpr uint32_t kDumpTimeLimitMs = kCrashTimeBudget.dump_ms;
constexpr uint32_t kHostWaitsForHandlerMs = kCrashTimeBudget.host_waits_for_handler_ms;
constexpr uint32_t kFallbackLogLineTimeLimitMs = kCrashTimeBudget.fallback_log_line_ms;
constexpr uint32_t kHostEndsItselfMs = kCrashTimeBudget.host_ends_itself_ms;
constexpr uint32_t kCrashTimeLimitMs = kCrashTimeBudget.crash_limit_ms;
static_assert(kCrashTimeLimitMs == 10000, "docs/support.md promises ten seconds");

// How long the host waits for a starting handler to say it is ready (no crash is waiting on
// this: a crash meanwhile is written in-process).
constexpr uint32_t kHandlerStartTimeLimitMs = 30000;

// The handler's exit codes.
enum CrashHandlerExitCode : int {
  kHandlerExitHostEnded = 0,      // the host ended, or the handler ended it at its crash
  kHandlerExitStartedWrongly = 2, // a command line or block it cannot read; the host keeps its
                                  // in-process fallback
  kHandlerExitNotOurHost = 3,     // the process named is not kHostFileName of the bundle, or
                                  // cannot be opened: the handler leaves it alone
};

#endif  // CRASH_CRASH_PROTOCOL_H_
