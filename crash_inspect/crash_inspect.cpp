// crash-inspect: shows what a crash dump of the host holds, without a Windows debugger.
//
//   crash-inspect FILE
//
// Prints the exception's code (and its name when known) and address, the module the address
// falls in (name + offset), the crashing thread's id and whether the dump's thread list holds
// it, then the ids of every thread and the base, size and name of every module.
//
// Exit code 0 on success; 1 when the file cannot be read or is not a readable minidump (what
// is wrong goes to standard error); 2 on wrong usage.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crash_inspect/minidump_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: crash-inspect FILE\n");
    return 2;
  }
  std::ifstream stream(argv[1], std::ios::binary);
  const std::vector<uint8_t> content((std::istreambuf_iterator<char>(stream)),
                                     std::istreambuf_iterator<char>());
  if (!stream.is_open() || stream.bad()) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  crash_inspect::Minidump dump;
  std::string error;
  if (!crash_inspect::ParseMinidump(content.data(), content.size(), &dump, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::fputs(crash_inspect::DescribeMinidump(dump).c_str(), stdout);
  return 0;
}
