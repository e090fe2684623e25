#ifndef RUNNER_CRASH_REPORTER_H_
#define RUNNER_CRASH_REPORTER_H_

#include <cstdint>

// Crash reports of the host: a minidump per crash in the crash dump folder
// (crash_dump_folder.h), one "ERROR: " log line naming it, and a "WARNING: " at the next start.
//
// Every way the process can crash ends in one report:
//   - an unhandled structured exception on any thread (access violation, stack overflow,
//     illegal instruction, division by zero, ...), reported with its own code;
//   - std::terminate in this executable's C++ runtime (a C++ exception nothing catches, a
//     noexcept violation, a pure virtual call of its own code): kTerminateCode. A MinGW-built
//     library carries a C++ runtime of its own, whose terminate ends in abort;
//   - abort (SIGABRT of the C runtime the MinGW modules share): kAbortCode;
//   - the C runtime's pure-call handler: kPureCallCode;
//   - the C runtime's invalid-parameter handler: kInvalidParameterCode.
//
// The dump is written by a thread started at installation and kept waiting, never by the
// crashing thread (a stack overflow leaves that thread no stack to write it with). The
// crashing thread hands over its exception record, its context and its id, and waits; the
// writer writes the dump, logs, flushes standard output and ends the process with the
// exception's code as exit code. A second crash while one is reported waits for the first.

// The codes of crashes that raise no structured exception.
constexpr uint32_t kAbortCode = 0x40000015;             // STATUS_FATAL_APP_EXIT
constexpr uint32_t kInvalidParameterCode = 0xC0000417;  // STATUS_INVALID_CRUNTIME_PARAMETER
constexpr uint32_t kTerminateCode = 0xE04F5254;         // customer code "ORT": std::terminate
constexpr uint32_t kPureCallCode = 0xE04F5250;          // customer code "ORP": pure virtual call

// Installs every handler and starts the dump writer thread. Call first thing in wWinMain,
// once. Main thread.
void InstallCrashReporter();

// Logs one "WARNING: " line when an earlier run crashed, naming its dump, and marks that dump
// (and any older unreported one) reported so no later start names it again. Does nothing when
// the crash dump folder does not exist. Call once the log's standard output is set up. Main
// thread.
void ReportPreviousCrash();

#endif  // RUNNER_CRASH_REPORTER_H_
