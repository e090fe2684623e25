#ifndef EMBEDDING_ENGINE_DART_SCRIPT_H_
#define EMBEDDING_ENGINE_DART_SCRIPT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_engine {

// The ways the `crash` command makes the process crash.
enum class CrashKind {
  kAccessViolation,     // access-violation: a write through a null pointer
  kStackOverflow,       // stack-overflow: unbounded recursion
  kIllegalInstruction,  // illegal-instruction: an undefined instruction
  kDivideByZero,        // divide-by-zero: an integer division by zero
  kAbort,               // abort: the C runtime's abort()
  kThrow,               // throw: a C++ exception that nothing catches
  kNoexcept,            // noexcept: a C++ exception leaving a noexcept function
  kPureCall,            // pure-call: a call of a pure virtual function
  kInvalidParameter,    // invalid-parameter: a C runtime call with an invalid parameter
  kHeapLocked,          // heap-locked: an access violation holding the process's and the C
                        // runtime's heap locks
  kLoaderLocked,        // loader-locked: an access violation holding the loader lock
};

// The script's name of `kind` ("access-violation", ...).
const char* CrashKindName(CrashKind kind);

// One command of the script that stands in for the compiled Dart code.
struct ScriptCommand {
  enum class Kind {
    kSend,   // send CHANNEL HEX: send `message` on `channel`, wait for the reply
    kArgs,   // args: report the Dart entry-point arguments
    kSleep,  // sleep MS: wait `sleep_ms` milliseconds
    kClose,  // close: ask the top-level window holding the view to close
    kCrash,  // crash KIND [thread]: crash the process the way `crash_kind` says
    kWaitFile,  // wait-file PATH: wait until the file `path` exists
  };
  Kind kind = Kind::kArgs;
  int line = 0;  // 1-based line in the script file
  std::string channel;
  std::vector<uint8_t> message;
  unsigned sleep_ms = 0;
  CrashKind crash_kind = CrashKind::kAccessViolation;
  bool crash_on_thread = false;  // on a thread started for it, else the main thread
  std::string path;              // wait-file: the file waited for (UTF-8)
};

struct ParsedScript {
  std::vector<ScriptCommand> commands;  // the good commands, in file order
  std::vector<std::string> errors;      // one line per skipped command, without line feed
};

// Parses script text: UTF-8, one command a line, operands separated by spaces or tabs; blank
// lines and lines whose first non-blank character is '#' are skipped; a trailing carriage return
// and a leading byte-order mark are ignored. A bad line (unknown command, wrong operands, bad hex,
// a sleep that is not a number of milliseconds) is skipped and described in `errors` as
// "FILE:LINE: what", where FILE is `file_name`.
ParsedScript ParseScript(std::string_view text, const std::string& file_name);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_DART_SCRIPT_H_
