#ifndef CRASH_CRASH_FILTERS_H_
#define CRASH_CRASH_FILTERS_H_

// What runs in the crashing thread, and nothing else: the handlers of every way the host can
// crash (crash_reporter.h lists them) and the hand-over of the crash to whichever writes its
// report, the handler process or the fallback thread (crash_reporter_state.h).
//
// The hand-over allocates nothing, takes no lock and starts no thread (the crash may have left
// the heap, the loader or the log locked) and uses little stack (it may run on a thread whose
// stack overflowed). The crashing thread never returns: it waits for the end of the process,
// which comes within kHostEndsItselfMs (crash_protocol.h) whatever happens to the report.

// Installs every handler. Main thread, once, after the shared state is set up.
void InstallCrashFilters();

#endif  // CRASH_CRASH_FILTERS_H_
