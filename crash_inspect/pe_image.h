#ifndef CRASH_INSPECT_PE_IMAGE_H_
#define CRASH_INSPECT_PE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads what the stack walk needs from a 64-bit Windows executable or library file (PE32+):
// the header's time stamp, image size and preferred base, and the unwind tables (the .pdata
// function table and the unwind information it points to) by relative virtual address.
//
// The file is outside input (a symbols folder someone hands over): every offset and size is
// checked against the file before use, and nothing is read outside it. No state; safe from
// any thread.

namespace crash_inspect {

// One entry of the function table: the function's range and its unwind information (relative
// virtual addresses).
struct RuntimeFunction {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t unwind_info = 0;
};

class PeImage {
 public:
  // Parses `bytes` (kept by the object). On failure returns false with why in `*error`.
  bool Parse(std::vector<uint8_t> bytes, std::string* error);

  uint32_t time_stamp() const { return time_stamp_; }
  uint32_t size_of_image() const { return size_of_image_; }
  uint64_t image_base() const { return image_base_; }

  // The function table entry whose range holds `rva`, or false when none does (a leaf
  // function, or no table).
  bool FindFunction(uint32_t rva, RuntimeFunction* function) const;

  // Copies `size` bytes at `rva` of the image into `out`. False when the file does not hold
  // them all.
  bool ReadRva(uint32_t rva, size_t size, uint8_t* out) const;

 private:
  struct Section {
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    uint32_t raw_offset = 0;
    uint32_t raw_size = 0;
  };

  std::vector<uint8_t> bytes_;
  std::vector<Section> sections_;
  uint32_t time_stamp_ = 0;
  uint32_t size_of_image_ = 0;
  uint64_t image_base_ = 0;
  uint32_t function_table_ = 0;        // rva
  uint32_t function_table_count_ = 0;  // entries of 12 bytes
};

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_PE_IMAGE_H_
