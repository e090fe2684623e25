#ifndef CRASH_CRASH_REPORTER_H_
#define CRASH_CRASH_REPORTER_H_

// Crash reports of the host: a minidump per crash in the crash dump folder
// (crash_dump_folder.h), one "ERROR: " log line naming it, and a "WARNING: " at the next start.
//
// The part of crash/ the runner uses. The parts inside: crash_filters (what runs in the
// crashing thread), crash_handler_launcher, crash_fallback, crash_handler (the handler
// program), crash_dump_writer, crash_dump_folder; crash_protocol.h is the protocol between the
// host and its handler, crash_codes.h the codes below.
//
// Every way the process can crash ends in one report:
//   - an unhandled structured exception on any thread (access violation, stack overflow,
//     illegal instruction, division by zero, ...), reported with its own code;
//   - std::terminate in this executable's C++ runtime (a C++ exception nothing catches, a
//     noexcept violation, a pure virtual call of its own code): crash_codes::kTerminate. A
//     MinGW-built library carries a C++ runtime of its own, whose terminate ends in abort;
//   - abort (SIGABRT of the C runtime the MinGW modules share): crash_codes::kAbort;
//   - the C runtime's pure-call handler: crash_codes::kPureCall;
//   - the C runtime's invalid-parameter handler: crash_codes::kInvalidParameter.
//
// The dump is written from outside: by the crash handler process (crash_handler.h),
// started once the first frame is shown. A crashed process may hold its heap's lock, the
// loader lock or the log lock, so the crashing thread only records its exception pointers and
// id in memory prepared when the handler started, signals the handler and waits; the handler
// writes the dump, ends the host with the exception's code, and then writes the host's
// unwritten log lines and the ERROR line.
//
// Without a handler (a crash before it started, or the handler gone), a thread started at
// installation writes the report itself: the crashing thread hands it the crash and waits.
// That thread loads and sets up dbghelp.dll once the first frame is shown, before it starts
// the handler, off the start-up's way; a crash before then has it loaded at the crash, by that
// thread (a crash that holds the loader lock then ends without a dump). Either way the host
// ends within kCrashTimeLimitMs (crash_protocol.h: ten seconds) of the crash with the
// exception's code as exit code, with or without a report (a report blocked by a lock the
// crash left held is given up). A second crash while one is reported waits for the first.

// Installs every handler and starts the dump writer thread. Call first thing in wWinMain,
// once. Main thread.
void InstallCrashReporter();

// Starts the crash handler process from the writer thread, off the caller's way. Call once,
// after the first frame is shown. Main thread. Without it, or when the handler cannot be
// started (a "WARNING: " line says why), crashes are written in-process.
void StartCrashHandler();

// Logs one "WARNING: " line when an earlier run crashed, naming its dump, and marks that dump
// (and any older unreported one) reported so no later start names it again. Does nothing when
// the crash dump folder does not exist. Call once the log's standard output is set up. Main
// thread.
void ReportPreviousCrash();

#endif  // CRASH_CRASH_REPORTER_H_
