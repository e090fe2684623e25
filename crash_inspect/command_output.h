#ifndef CRASH_INSPECT_COMMAND_OUTPUT_H_
#define CRASH_INSPECT_COMMAND_OUTPUT_H_

#include <string>
#include <vector>

namespace crash_inspect {

// Runs the program `arguments[0]` (found on PATH) with the other arguments, each passed as one
// argument whatever it holds, and stores what it wrote to standard output in `*output`. False
// when it cannot be started or ends with a code other than 0. Blocks until it ends.
bool ReadCommandOutput(const std::vector<std::string>& arguments, std::string* output);

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_COMMAND_OUTPUT_H_
