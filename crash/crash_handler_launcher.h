#ifndef CRASH_CRASH_HANDLER_LAUNCHER_H_
#define CRASH_CRASH_HANDLER_LAUNCHER_H_

// The launcher of the crash handler process: creates the hand-off block (crash_protocol.h),
// starts kCrashHandlerFileName from the bundle's folder and waits until it is ready. On success
// publishes the handler to the crash filters (g_crash_reporter.handler_ready); on failure logs
// one "WARNING: " line saying why, closes everything it made, and crashes stay with the
// in-process fallback. Runs on the fallback thread; returns early when a crash is handed to the
// fallback meanwhile.
void LaunchCrashHandler();

#endif  // CRASH_CRASH_HANDLER_LAUNCHER_H_
