#ifndef CRASH_INSPECT_CALL_STACK_H_
#define CRASH_INSPECT_CALL_STACK_H_

#include <functional>
#include <string>
#include <vector>

#include "crash_inspect/command_output.h"
#include "crash_inspect/minidump_reader.h"

// crash-inspect --symbols: the crashing thread's call stack of a dump, walked with the unwind
// tables of the module files in a symbols folder and named with their debug information.
//
// A symbols folder holds the shipped executables and libraries (stripped) and their debug
// files, NAME.debug, as the build's symbols folder and the release's symbols archive do. A
// module of the dump is used when the folder has a file of its name (without the path) whose
// image size and time stamp equal the dump's; a file that differs is said and not used, since
// another build's tables would name the wrong functions.
//
// Names and lines come from the field's tool, the MinGW binutils' addr2line (the program
// `addr2line` names), run once per module with every address of it.

namespace crash_inspect {

// What crash-inspect --symbols prints after the dump's description: which modules the folder
// matched, then one line per frame ("#N ADDRESS MODULE + OFFSET FUNCTION FILE:LINE", inlined
// calls on lines of their own, "(found by scanning the stack)" after a frame the walk found by
// scanning), then why the walk ended. addr2line is run with `run_command`, which keeps
// ReadCommandOutput's contract (command_output.h); tests give one that answers for it.
using CommandRunner =
    std::function<bool(const std::vector<std::string>& arguments, std::string* output)>;
std::string DescribeCallStack(const Minidump& dump, const std::string& symbols_folder,
                              const std::string& addr2line,
                              const CommandRunner& run_command = ReadCommandOutput);

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_CALL_STACK_H_
