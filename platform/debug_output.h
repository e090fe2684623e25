#ifndef PLATFORM_DEBUG_OUTPUT_H_
#define PLATFORM_DEBUG_OUTPUT_H_

namespace cairn {

// Writes `text` (no line break added) to the debugger output stream: OutputDebugStringA on
// Windows. Elsewhere the stream is the file named by the environment variable
// ORVANE_DEBUG_OUTPUT, one line per call, or nowhere when it is unset; it never duplicates
// standard output. Safe from any thread.
void WriteDebugOutput(const char* text);

// Test hook: `observer` also receives every text written (nullptr removes it). Not for
// production code.
using DebugOutputObserver = void (*)(const char* text);
void SetDebugOutputObserverForTesting(DebugOutputObserver observer);

}  // namespace cairn

#endif  // PLATFORM_DEBUG_OUTPUT_H_
