#ifndef CRASH_INSPECT_MINIDUMP_READER_H_
#define CRASH_INSPECT_MINIDUMP_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads what a Windows minidump (the host's crash dumps) says about a crash, from the file's
// bytes alone, on any platform: the exception record, the thread list and the module list.
//
// The bytes are outside input (a user's report): every offset, count and length is checked
// against the file before it is used, and nothing is read outside the buffer. Pure functions,
// no file system; safe from any thread.

namespace crash_inspect {

// An x64 thread context: the general registers in the order of the x64 unwind codes (rax,
// rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 ... r15) and the instruction pointer.
struct MinidumpContext {
  bool present = false;  // false when the dump has none, or one too short for x64
  uint64_t registers[16] = {};
  uint64_t rip = 0;
};

// The register numbers of the x64 unwind codes.
constexpr int kRegisterRsp = 4;

struct MinidumpException {
  uint32_t thread_id = 0;  // the thread that raised it
  uint32_t code = 0;
  uint32_t flags = 0;
  uint64_t address = 0;
  MinidumpContext context;  // the thread's context at the exception
};

struct MinidumpModule {
  uint64_t base = 0;
  uint32_t size = 0;
  uint32_t time_stamp = 0;  // the image's link time stamp (its PE header's)
  std::string name;  // UTF-8 (converted from the dump's UTF-16; bad code units become U+FFFD)
};

// A range of the process's memory the dump holds (thread stacks, memory list).
struct MinidumpMemory {
  uint64_t start = 0;
  std::vector<uint8_t> bytes;
};

struct Minidump {
  bool has_exception = false;  // an exception stream was present
  MinidumpException exception;
  bool has_thread_list = false;
  std::vector<uint32_t> thread_ids;  // in the thread list's order
  bool has_module_list = false;
  std::vector<MinidumpModule> modules;  // in the module list's order
  // The thread stacks of the thread list and the ranges of the memory list; a range that lies
  // outside the file is left out.
  std::vector<MinidumpMemory> memory;
};

// Reads the 8 bytes at `address` of the dumped process's memory. False when the dump does not
// hold all of them.
bool ReadMemory64(const Minidump& dump, uint64_t address, uint64_t* value);

// ParseMinidump
//
// Parses the `size` bytes at `data`. On success stores the dump's content in `*dump` and
// returns true. On failure (not a minidump, or a stream the dump lists that lies outside the
// file or is cut short) stores what is wrong in `*error` and returns false; `*dump` is then
// unspecified. Streams other than the three above are skipped; of a stream type listed twice
// the first counts.
bool ParseMinidump(const uint8_t* data, size_t size, Minidump* dump, std::string* error);

// The module whose image holds `address`, or null when none does.
const MinidumpModule* FindModule(const Minidump& dump, uint64_t address);

// The name of a well-known exception code ("EXCEPTION_ACCESS_VIOLATION", ...), or null.
const char* ExceptionCodeName(uint32_t code);

// What crash-inspect prints for `dump`: the exception's code and address, the module it fell
// in, the crashing thread and whether the thread list holds it, then every thread and module.
std::string DescribeMinidump(const Minidump& dump);

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_MINIDUMP_READER_H_
