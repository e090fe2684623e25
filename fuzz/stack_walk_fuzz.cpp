// Arbitrary bytes as a module image and a crash dump: the image reader and the stack walker
// must refuse or walk them without reading outside either buffer, and every walk ends with a
// reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crash_inspect/minidump_reader.h"
#include "crash_inspect/pe_image.h"
#include "crash_inspect/stack_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t image_size = static_cast<size_t>(data[0] | data[1] << 8 | data[2] << 16) |
                            static_cast<size_t>(data[3]) << 24;
  if (image_size > size - 4) return 0;
  // Heap copies of exactly their sizes, so a read past either end is caught.
  std::vector<uint8_t> image_bytes(data + 4, data + 4 + image_size);
  const std::vector<uint8_t> dump_bytes(data + 4 + image_size, data + size);
  crash_inspect::Minidump dump;
  std::string error;
  if (!crash_inspect::ParseMinidump(dump_bytes.data(), dump_bytes.size(), &dump, &error)) return 0;
  crash_inspect::PeImage image;
  const bool parsed = image.Parse(std::move(image_bytes), &error);
  // The same image for every module: each frame in any module is walked with it.
  const crash_inspect::ModuleImages images(dump.modules.size(), parsed ? &image : nullptr);
  const crash_inspect::StackWalk walk =
      crash_inspect::WalkStack(dump, images, dump.exception.context, 4096);
  if (walk.end.empty()) std::abort();
  return 0;
}
