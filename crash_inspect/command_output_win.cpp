#include <cstdio>

#include "crash_inspect/command_output.h"

namespace crash_inspect {
namespace {

// `text` as one argument of a Windows command line: in double quotes, with the backslashes
// before a quote and the quote itself escaped.
std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

bool ReadCommandOutput(const std::vector<std::string>& arguments, std::string* output) {
  // cmd.exe takes the line without its outer quotes when it starts and ends with one.
  std::string command = "\"";
  for (const std::string& argument : arguments) command += Quote(argument) + " ";
  command += "2>NUL\"";
  FILE* pipe = _popen(command.c_str(), "rb");
  if (pipe == nullptr) return false;
  output->clear();
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, read);
  return _pclose(pipe) == 0;
}

}  // namespace crash_inspect
