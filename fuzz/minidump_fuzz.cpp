// Arbitrary bytes as a crash dump: the reader must refuse or read them without reading outside
// the buffer, and whatever it reads must describe itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crash_inspect/minidump_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly `size` bytes, so a read past the end is caught.
  const std::vector<uint8_t> content(data, data + size);
  crash_inspect::Minidump dump;
  std::string error;
  if (!crash_inspect::ParseMinidump(content.data(), content.size(), &dump, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string text = crash_inspect::DescribeMinidump(dump);
  if (text.empty()) std::abort();
  return 0;
}
