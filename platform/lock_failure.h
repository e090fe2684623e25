#ifndef PLATFORM_LOCK_FAILURE_H_
#define PLATFORM_LOCK_FAILURE_H_

namespace cairn {

// The text reported when a wait on a lock fails (a broken invariant).
inline constexpr const char kLockWaitFailureText[] = "ret == ((((DWORD )0x00000000L) ) + 0 )";

// Who hears about a failed wait on a lock. The logging facility installs a handler during static
// initialisation that logs the text at Assert level (which ends the process under the default
// sink); until then, or in a program without logging, the default handler writes
// "ASSERT: <text>" to standard output and aborts.
using LockFailureHandler = void (*)(const char* text);

// Installs `handler` (nullptr restores the default). Thread-safe.
void SetLockFailureHandler(LockFailureHandler handler);

// Calls the current handler with kLockWaitFailureText. Returns only if the handler returns.
void ReportLockWaitFailure();

// The default handler: writes "ASSERT: <text>\n" to standard output, flushes it and aborts.
// Also the last resort of handlers that cannot report (e.g. a failure while reporting).
[[noreturn]] void DefaultLockFailureHandler(const char* text);

// Test hook: the next wait of any Mutex in this process (whichever thread makes it) behaves as
// if the OS wait had failed: it is reported and the lock is not taken.
void FailNextLockWaitForTesting();

// Test hook: the next `count` waits of any Mutex fail as FailNextLockWaitForTesting's does;
// kEveryLockWait: every wait from now on, as a lock that is broken for good.
inline constexpr unsigned kEveryLockWait = ~0u;
void FailLockWaitsForTesting(unsigned count);

// For the Mutex backends: true for each wait the test hooks above make fail, false otherwise.
bool TakeInjectedLockWaitFailure();

}  // namespace cairn

#endif  // PLATFORM_LOCK_FAILURE_H_
