// crash-inspect: shows what a crash dump of the host holds, without a Windows debugger.
//
//   crash-inspect FILE
//   crash-inspect --symbols DIR FILE
//
// Prints the exception's code (and its name when known) and address, the module the address
// falls in (name + offset), the crashing thread's id and whether the dump's thread list holds
// it, then the ids of every thread and the base, size and name of every module.
//
// With --symbols, then prints the crashing thread's call stack, walked with the unwind tables
// of the matching module files in DIR (a build's symbols folder, or the release's symbols
// archive unpacked) and named by addr2line from their debug files (call_stack.h). The
// environment variable CRASH_INSPECT_ADDR2LINE names another addr2line than the MinGW
// binutils' x86_64-w64-mingw32-addr2line.
//
// Exit code 0 on success; 1 when the file cannot be read or is not a readable minidump (what
// is wrong goes to standard error); 2 on wrong usage.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crash_inspect/call_stack.h"
#include "crash_inspect/minidump_reader.h"

int main(int argc, char** argv) {
  const bool with_symbols = argc == 4 && std::strcmp(argv[1], "--symbols") == 0;
  if (argc != 2 && !with_symbols) {
    std::fprintf(stderr, "usage: crash-inspect [--symbols DIR] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::ifstream stream(path, std::ios::binary);
  const std::vector<uint8_t> content((std::istreambuf_iterator<char>(stream)),
                                     std::istreambuf_iterator<char>());
  if (!stream.is_open() || stream.bad()) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 1;
  }
  crash_inspect::Minidump dump;
  std::string error;
  if (!crash_inspect::ParseMinidump(content.data(), content.size(), &dump, &error)) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  std::fputs(crash_inspect::DescribeMinidump(dump).c_str(), stdout);
  if (with_symbols) {
    const char* addr2line = std::getenv("CRASH_INSPECT_ADDR2LINE");
    std::fputs(crash_inspect::DescribeCallStack(dump, argv[2],
                                                addr2line != nullptr && addr2line[0] != '\0'
                                                    ? addr2line
                                                    : "x86_64-w64-mingw32-addr2line")
                   .c_str(),
               stdout);
  }
  return 0;
}
