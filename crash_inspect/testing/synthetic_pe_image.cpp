/*
 * Lays out a minimal x64 PE32+ file: DOS header, PE headers, one section header, then the content
 * as that section's raw data at a fixed file offset. Header fields that are not set stay zero.
 */
#include "crash_inspect/testing/synthetic_pe_image.h"

#include <cstddef>

namespace crash_inspect {
namespace {

// Writes the low `size` bytes, lowest first, into space that must already exist.
void Put(std::vector<uint8_t>* bytes, size_t offset, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildPeImage(const SyntheticPeImage& image) {
  constexpr size_t kPe = 0x40;
  constexpr size_t kOptional = kPe + 4 + 20;
  constexpr size_t kOptionalSize = 112 + 16 * 8;
  // Comes to 0x148, so the single 40-byte section header ends at 0x170, below the raw data at
  // 0x200.
  constexpr size_t kSectionTable = kOptional + kOptionalSize;
  constexpr size_t kRaw = 0x200;
  const uint32_t content_size = static_cast<uint32_t>(image.content.size());
  std::vector<uint8_t> bytes(kRaw + content_size, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put(&bytes, 0x3C, kPe, 4);
  Put(&bytes, kPe, 0x00004550, 4);
  Put(&bytes, kPe + 4, 0x8664, 2);              // machine
  Put(&bytes, kPe + 6, 1, 2);                   // sections
  Put(&bytes, kPe + 8, image.time_stamp, 4);    // time stamp
  Put(&bytes, kPe + 20, kOptionalSize, 2);      // optional header size
  Put(&bytes, kOptional, 0x20B, 2);             // PE32+
  Put(&bytes, kOptional + 24, image.image_base, 8);
  // Rounded up to whole 4 KiB pages: content of 0x600 bytes at 0x1000 gives 0x2000.
  const uint32_t image_size = (kSyntheticSectionRva + content_size + 0xFFF) & ~0xFFFu;
  Put(&bytes, kOptional + 56, image_size, 4);
  Put(&bytes, kOptional + 108, 16, 4);          // data directories
  // Directory 3 is the exception directory: an address relative to the image base, then a size in
  // bytes at 12 per function, so 36 for three.
  Put(&bytes, kOptional + 112 + 3 * 8, image.function_table, 4);
  Put(&bytes, kOptional + 112 + 3 * 8 + 4, image.function_count * 12, 4);
  bytes[kSectionTable] = '.';
  bytes[kSectionTable + 1] = 't';
  Put(&bytes, kSectionTable + 8, content_size, 4);           // virtual size
  Put(&bytes, kSectionTable + 12, kSyntheticSectionRva, 4);  // virtual address
  Put(&bytes, kSectionTable + 16, content_size, 4);          // raw size
  Put(&bytes, kSectionTable + 20, kRaw, 4);                  // raw offset
  for (uint32_t i = 0; i < content_size; ++i) bytes[kRaw + i] = image.content[i];
  return bytes;
}

}  // namespace crash_inspect
