/*
 * Passes each text on to the Windows debugger output as it stands.
 */
#include <windows.h>

#include "platform/debug_output_backend.h"

namespace cairn {
namespace internal {

void WritePlatformDebugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace internal
}  // namespace cairn
