#include <cstdio>

#include "crash_inspect/command_output.h"

namespace crash_inspect {
namespace {

// `text` as one word of the shell: in single quotes, each single quote closed and escaped.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool ReadCommandOutput(const std::vector<std::string>& arguments, std::string* output) {
  std::string command;
  for (const std::string& argument : arguments) command += Quote(argument) + " ";
  command += "2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  output->clear();
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, read);
  return pclose(pipe) == 0;
}

}  // namespace crash_inspect
