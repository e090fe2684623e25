#ifndef EMBEDDING_ENGINE_CRASHER_H_
#define EMBEDDING_ENGINE_CRASHER_H_

#include "dart_script.h"

namespace orvane_engine {

class Transcript;

// Crashes the process the way `kind` says, for tests of the host's crash reports: on the
// calling thread, or, with `on_thread`, on a thread started for it while the calling thread
// waits for it. First writes the transcript line "crash KIND thread ID" naming the thread
// that crashes. Never returns (unless the crash is caught, which the host must not do).
void Crash(CrashKind kind, bool on_thread, const Transcript* transcript);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_CRASHER_H_
