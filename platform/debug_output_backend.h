#ifndef PLATFORM_DEBUG_OUTPUT_BACKEND_H_
#define PLATFORM_DEBUG_OUTPUT_BACKEND_H_

// The platform's debugger stream behind WriteDebugOutput (debug_output_win.cpp /
// debug_output_posix.cpp). Internal to platform/.

namespace cairn {
namespace internal {

// Writes `text` to the platform's debugger stream. Safe from any thread.
void WritePlatformDebugOutput(const char* text);

}  // namespace internal
}  // namespace cairn

#endif  // PLATFORM_DEBUG_OUTPUT_BACKEND_H_
