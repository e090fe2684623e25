#ifndef CRASH_INSPECT_TESTING_SYNTHETIC_PE_IMAGE_H_
#define CRASH_INSPECT_TESTING_SYNTHETIC_PE_IMAGE_H_

#include <cstdint>
#include <vector>

// Builds small 64-bit PE files for tests of the image reader and the stack walker, and the
// fuzz target's seeds: the headers and one section at kSyntheticSectionRva holding `content`
// (code, unwind information, the function table: whatever the test lays there), with the
// exception directory pointing at the function table inside it.

namespace crash_inspect {

constexpr uint32_t kSyntheticSectionRva = 0x1000;

struct SyntheticPeImage {
  uint64_t image_base = 0x140000000;
  uint32_t time_stamp = 0x5F000000;
  std::vector<uint8_t> content;   // the section's bytes, from kSyntheticSectionRva
  uint32_t function_table = 0;    // rva of the table (inside the section)
  uint32_t function_count = 0;    // entries of 12 bytes
};

// The file's bytes. The image size is the section's end rounded up to 0x1000.
std::vector<uint8_t> BuildPeImage(const SyntheticPeImage& image);

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_TESTING_SYNTHETIC_PE_IMAGE_H_
