#ifndef CRASH_CRASH_CODES_H_
#define CRASH_CRASH_CODES_H_

#include <cstdint>

// The exception codes a crash of the host is reported with: the system's, for the structured
// exceptions a crash raises, and the host's own, for the crashes that raise none (abort,
// std::terminate, a pure virtual call, an invalid C runtime parameter). The host writes them
// into its dumps and ERROR lines; crash_inspect/ names them when it reads a dump. Portable:
// no system header.
namespace crash_codes {

// Structured exceptions of the system.
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kStackOverflow = 0xC00000FD;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kIntegerOverflow = 0xC0000095;
constexpr uint32_t kBreakpoint = 0x80000003;
constexpr uint32_t kStackBufferOverrun = 0xC0000409;  // a fail-fast
constexpr uint32_t kMicrosoftCppException = 0xE06D7363;

// The codes of crashes that raise no structured exception.
constexpr uint32_t kAbort = 0x40000015;             // STATUS_FATAL_APP_EXIT
constexpr uint32_t kInvalidParameter = 0xC0000417;  // STATUS_INVALID_CRUNTIME_PARAMETER
constexpr uint32_t kTerminate = 0xE04F5254;         // customer code "ORT": std::terminate
constexpr uint32_t kPureCall = 0xE04F5250;          // customer code "ORP": pure virtual call

}  // namespace crash_codes

#endif  // CRASH_CRASH_CODES_H_
