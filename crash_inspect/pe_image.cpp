/*
 * Takes a PE32+ file apart once and then answers questions about it by relative virtual address.
 * Parse must succeed first: it keeps the bytes and records the section table and the place of the
 * function table. ReadRva maps an address through those sections to a file offset, and
 * FindFunction searches the function table by fetching entries through ReadRva. File offsets are
 * worked out in 64 bits and checked with Holds before bytes are loaded.
 */
#include "crash_inspect/pe_image.h"

namespace crash_inspect {
namespace {

// The file layout: the DOS header's offset of the PE header at 0x3C; "PE\0\0"; the COFF header
// (machine, section count, time stamp, ..., optional header size); the PE32+ optional header
// (magic 0x20B, image base at 24, image size at 56, data directories from 112, the exception
// directory the fourth); the section table, 40 bytes per section.
constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionSize = 40;
constexpr uint32_t kExceptionDirectory = 3;
constexpr size_t kRuntimeFunctionSize = 12;

// Does no bounds check, so the caller must already know that four bytes exist at `at`. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Load32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Subtracting instead of adding offset and length keeps huge values from wrapping. With 100 bytes,
// offset 98 and length 4, the first test passes and the second fails, since only 2 bytes remain.
bool Holds(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

bool Read16(const std::vector<uint8_t>& bytes, uint64_t at, uint16_t* value) {
  if (!Holds(bytes, at, 2)) return false;
  *value = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
  return true;
}

bool Read32(const std::vector<uint8_t>& bytes, uint64_t at, uint32_t* value) {
  if (!Holds(bytes, at, 4)) return false;
  *value = Load32(bytes, static_cast<size_t>(at));
  return true;
}

}  // namespace

bool PeImage::Parse(std::vector<uint8_t> bytes, std::string* error) {
  bytes_ = std::move(bytes);
  sections_.clear();
  uint32_t pe = 0, signature = 0;
  uint16_t machine = 0, section_count = 0, optional_size = 0, magic = 0;
  // The order matters: the second read uses the offset that the first one fetched.
  if (!Read32(bytes_, 0x3C, &pe) || !Read32(bytes_, pe, &signature) || signature != kPeSignature) {
    *error = "not a Windows executable or library (no PE header)";
    return false;
  }
  // Widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap back into
  // the file.
  const uint64_t coff = uint64_t{pe} + 4;
  const uint64_t optional = coff + kCoffHeaderSize;
  if (!Read16(bytes_, coff, &machine) || !Read16(bytes_, coff + 2, &section_count) ||
      !Read32(bytes_, coff + 4, &time_stamp_) || !Read16(bytes_, coff + 16, &optional_size) ||
      !Read16(bytes_, optional, &magic)) {
    *error = "the PE header is cut short";
    return false;
  }
  if (machine != kMachineAmd64 || magic != kPe32PlusMagic) {
    *error = "not a 64-bit x64 image";
    return false;
  }
  uint32_t base_low = 0, base_high = 0, directory_count = 0;
  if (optional_size < 112 || !Read32(bytes_, optional + 24, &base_low) ||
      !Read32(bytes_, optional + 28, &base_high) ||
      !Read32(bytes_, optional + 56, &size_of_image_) ||
      !Read32(bytes_, optional + 108, &directory_count)) {
    *error = "the optional header is cut short";
    return false;
  }
  image_base_ = uint64_t{base_high} << 32 | base_low;
  // Cleared because the object can be parsed again: an image without an exception directory must
  // not keep the table of the one before.
  function_table_ = function_table_count_ = 0;
  const uint64_t exception_entry = optional + 112 + 8 * kExceptionDirectory;
  // The directory entry must be both counted and inside the stated header size: it ends at 112 +
  // 24 + 8 = 144. The two reads go unchecked because the section table starts at or after that
  // end, so a file too short for them is refused below.
  if (directory_count > kExceptionDirectory && exception_entry + 8 <= optional + optional_size) {
    uint32_t table_size = 0;
    Read32(bytes_, exception_entry, &function_table_);
    Read32(bytes_, exception_entry + 4, &table_size);
    // Division drops a partial last entry: a size of 40 gives 3 entries.
    function_table_count_ = table_size / kRuntimeFunctionSize;
  }
  const uint64_t table = optional + optional_size;
  if (!Holds(bytes_, table, uint64_t{section_count} * kSectionSize)) {
    *error = "the section table lies outside the file";
    return false;
  }
  for (uint16_t i = 0; i < section_count; ++i) {
    // The check on the whole table above is what allows the unchecked loads here.
    const size_t at = static_cast<size_t>(table + uint64_t{i} * kSectionSize);
    Section section;
    section.virtual_size = Load32(bytes_, at + 8);
    section.virtual_address = Load32(bytes_, at + 12);
    section.raw_size = Load32(bytes_, at + 16);
    section.raw_offset = Load32(bytes_, at + 20);
    sections_.push_back(section);
  }
  return true;
}

bool PeImage::ReadRva(uint32_t rva, size_t size, uint8_t* out) const {
  for (const Section& section : sections_) {
    if (rva < section.virtual_address) continue;
    const uint64_t inside = uint64_t{rva} - section.virtual_address;
    // Only what the file holds of the section: its raw part, within its virtual size.
    const uint64_t length = section.raw_size < section.virtual_size || section.virtual_size == 0
                                ? section.raw_size
                                : section.virtual_size;
    // Testing `inside` first keeps the subtraction from wrapping. A range that runs over the
    // section's end is not joined with the next section: with 0x200 bytes held, 8 bytes at 0x1FC
    // do not fit the 4 left.
    if (inside >= length || size > length - inside) continue;
    const uint64_t offset = uint64_t{section.raw_offset} + inside;
    if (!Holds(bytes_, offset, size)) return false;
    for (size_t i = 0; i < size; ++i) out[i] = bytes_[static_cast<size_t>(offset + i)];
    return true;
  }
  return false;
}

bool PeImage::FindFunction(uint32_t rva, RuntimeFunction* function) const {
  // The table is sorted by begin address: a binary search for the last entry beginning at or
  // before `rva`.
  uint32_t low = 0, high = function_table_count_;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    uint8_t entry[kRuntimeFunctionSize];
    if (!ReadRva(static_cast<uint32_t>(function_table_ + uint64_t{middle} * kRuntimeFunctionSize),
                 sizeof(entry), entry)) {
      // An entry that the file does not hold ends the search, and the caller sees the same result
      // as for an address without a function.
      return false;
    }
    const std::vector<uint8_t> view(entry, entry + sizeof(entry));
    const uint32_t begin = Load32(view, 0), end = Load32(view, 4);
    if (rva < begin) {
      // Dropping half the table relies on entries being sorted and not overlapping. An address in
      // a gap narrows the range until it is empty.
      high = middle;
    } else if (rva >= end) {
      low = middle + 1;
    } else {
      function->begin = begin;
      function->end = end;
      function->unwind_info = Load32(view, 8);
      return true;
    }
  }
  return false;
}

}  // namespace crash_inspect
