#ifndef CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_
#define CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_

#include <cstdint>
#include <string>
#include <vector>

// Builds small minidump files, for tests of the reader and the fuzz target's seeds: the
// header, a stream directory and the exception, thread list and module list streams, laid
// out as the system's dump writer lays them out (other streams and memory are left out).

namespace crash_inspect {

struct SyntheticModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::u16string name;
};

struct SyntheticMinidump {
  bool with_exception = true;
  uint32_t exception_thread_id = 0;
  uint32_t exception_code = 0;
  uint64_t exception_address = 0;
  std::vector<uint32_t> thread_ids;
  std::vector<SyntheticModule> modules;
};

// The file's bytes. Streams in this order: exception (when present), thread list, module list.
std::vector<uint8_t> BuildMinidump(const SyntheticMinidump& content);

// A dump of a crash with three threads and two modules, the crash in the second module.
SyntheticMinidump SampleCrash();

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_TESTING_SYNTHETIC_MINIDUMP_H_
