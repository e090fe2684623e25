#ifndef RUNNER_RESTART_REGISTRATION_H_
#define RUNNER_RESTART_REGISTRATION_H_

#include <string>

// Restart after an update
//
// An installer that must replace the host's files while it runs asks it, through Windows'
// Restart Manager, to close (WM_QUERYENDSESSION and WM_ENDSESSION with ENDSESSION_CLOSEAPP),
// and starts again, once it is done, the programs that registered for it. Main thread only.

// Registers the running host with RegisterApplicationRestart: the arguments it was started
// with (ArgumentsOfCommandLine of GetCommandLineW()) and RESTART_NO_CRASH | RESTART_NO_HANG,
// so an update brings it back and a crash or a hang does not. A refusal is logged as a
// warning and the host runs on. Runner trace lines:
//   restart-registration flags F result R arguments ARGS
//   restart-settings result R flags F arguments ARGS   (read back with
//                                                       GetApplicationRestartSettings)
// F in decimal, R the HRESULT in hexadecimal, ARGS UTF-8 to the end of the line.
void RegisterForRestartAfterUpdate();

// The arguments part of a Windows command line: what follows the program path and the blanks
// after it, unchanged (quotes and all), so that the restarted host splits it as this one did.
// The program path ends, as Windows reads it, at the next quotation mark when it starts with
// one, else at the first space or tab. Empty for a null pointer or a program path alone.
std::wstring ArgumentsOfCommandLine(const wchar_t* command_line);

#endif  // RUNNER_RESTART_REGISTRATION_H_
