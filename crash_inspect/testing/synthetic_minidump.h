#ifndef CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_
#define CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_

#include <cstdint>
#include <string>
#include <vector>

// Builds small minidump files, for tests of the reader and the fuzz target's seeds: the
// header, a stream directory and the exception, thread list and module list streams, laid
// out as the system's dump writer lays them out, and, when given, the threads' stacks, the
// crashing thread's x64 context and a memory list (other streams are left out).

namespace crash_inspect {

struct SyntheticModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::u16string name;
  uint32_t time_stamp = 0;
  uint32_t checksum = 0;
};

struct SyntheticMemory {
  uint64_t start = 0;
  std::vector<uint8_t> bytes;
};

struct SyntheticMinidump {
  bool with_exception = true;
  uint32_t exception_thread_id = 0;
  uint32_t exception_code = 0;
  uint64_t exception_address = 0;
  std::vector<uint32_t> thread_ids;
  // The stack of thread_ids[i] in the thread list, for each i it has (after the module names);
  // a thread without one lists none.
  std::vector<SyntheticMemory> thread_stacks;
  std::vector<SyntheticModule> modules;
  // The crashing thread's context (after the module names), when `with_context`.
  bool with_context = false;
  uint64_t registers[16] = {};  // rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 ... r15
  uint64_t rip = 0;
  // A memory list stream (the last stream), when not empty.
  std::vector<SyntheticMemory> memory;
};

// The file's bytes. Streams in this order: exception (when present), thread list, module list,
// memory list (when there is memory).
std::vector<uint8_t> BuildMinidump(const SyntheticMinidump& content);

// A dump of a crash with three threads and two modules, the crash in the second module.
SyntheticMinidump SampleCrash();

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_
