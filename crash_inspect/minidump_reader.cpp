/*
 * Turns the raw bytes of a minidump into a Minidump and renders that as text. ParseMinidump checks
 * the header, walks the stream directory and hands each recognised stream to its parser, which
 * reads through bounds-checked views and copies what it finds into the dump. Streams hold file
 * offsets to data stored elsewhere (names, stacks, the context), so the parsers receive the whole
 * file beside their own stream. Both the thread list and the memory list feed one collection of
 * memory ranges, which ReadMemory64 searches; FindModule and DescribeMinidump likewise work from
 * the filled dump alone.
 */
#include "crash_inspect/minidump_reader.h"

#include <cinttypes>
#include <cstdio>

#include "crash/crash_codes.h"

namespace crash_inspect {
namespace {

// The file layout (little-endian; every structure is packed at 4 bytes):
//   header          32 bytes: signature "MDMP", version, stream count, directory offset, ...
//   directory       12 bytes per stream: type, data size, data offset
//   exception       168 bytes: thread id, alignment, the exception record (code, flags,
//                   record pointer, address, parameter count, alignment, 15 parameters),
//                   context location
//   thread list     a count, then 48 bytes per thread (its id first)
//   module list     a count, then 108 bytes per module: base, size, checksum, time stamp,
//                   name offset, ...; the name is a 32-bit byte length and UTF-16 text
constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr size_t kHeaderSize = 32;
constexpr size_t kDirectoryEntrySize = 12;
// Stream type numbers as the Windows minidump format defines them; a directory entry of a type not
// named here is skipped.
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr size_t kMemoryDescriptorSize = 16;
// x64 CONTEXT: rax ... r15 from 0x78, 8 bytes each, then rip.
constexpr size_t kContextRegisters = 0x78;
// The 16 registers take 16 * 8 = 0x80 bytes from 0x78, so rip follows at 0xF8 and a usable context
// needs at least 0x100 bytes.
constexpr size_t kContextRip = 0xF8;
constexpr size_t kContextMinimumSize = kContextRip + 8;
constexpr uint32_t kExceptionStream = 6;
constexpr size_t kExceptionStreamSize = 168;
constexpr size_t kThreadSize = 48;
constexpr size_t kModuleSize = 108;
// Longer module names are cut: no path on Windows comes close.
constexpr uint32_t kMaxNameBytes = 2 * 32768;

// Bounds-checked little-endian reads from a part of the file.
class Bytes {
 public:
  // Keeps a pointer into the caller's buffer and copies nothing, so the buffer must outlive the
  // view and each part taken from it.
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }

  // True when [offset, offset + length) lies inside.
  bool Holds(uint64_t offset, uint64_t length) const {
    // Subtracting after the first test avoids offset + length, which could wrap past 64 bits and
    // let a huge length through. An empty range right at the end counts as inside.
    return offset <= size_ && length <= size_ - offset;
  }

  // The part [offset, offset + length). REQUIRES: Holds(offset, length).
  Bytes Part(uint64_t offset, uint64_t length) const {
    return Bytes(data_ + offset, static_cast<size_t>(length));
  }

  // The byte at `offset`. REQUIRES: Holds(offset, 1).
  uint8_t Byte(uint64_t offset) const { return data_[offset]; }

  bool Read16(uint64_t offset, uint16_t* value) const {
    // A failed read leaves `*value` as it was, which is why callers that ignore the result start
    // from zeroed variables or have checked the range before.
    if (!Holds(offset, 2)) return false;
    *value = static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
    return true;
  }

  bool Read32(uint64_t offset, uint32_t* value) const {
    if (!Holds(offset, 4)) return false;
    *value = 0;
    // Goes from the highest byte down, so the result doesn't depend on the machine's byte order:
    // 4D 44 4D 50 becomes 0x50, 0x504D, 0x504D44 and then 0x504D444D, the signature.
    for (int i = 3; i >= 0; --i) *value = (*value << 8) | data_[offset + i];
    return true;
  }

  bool Read64(uint64_t offset, uint64_t* value) const {
    // Both halves go into locals first, so `*value` isn't left half written when the second half
    // lies outside.
    uint32_t low = 0, high = 0;
    if (!Read32(offset, &low) || !Read32(offset + 4, &high)) return false;
    *value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Appends one code point as one to four UTF-8 bytes, the lead byte carrying the top bits and each
// following byte six more. U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates
// aren't rejected here; ReadName replaces lone ones before calling.
void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code_point >> 6));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code_point >> 12));
    out->push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code_point >> 18));
    out->push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Reads the length-prefixed UTF-16 string at `offset` of the file as UTF-8.
bool ReadName(const Bytes& file, uint32_t offset, std::string* name, std::string* error) {
  uint32_t length;
  if (!file.Read32(offset, &length) || !file.Holds(uint64_t{offset} + 4, length) ||
      length % 2 != 0) {
    *error = "a module name lies outside the file";
    return false;
  }
  // The cut comes after the full length was checked against the file. The limit is even, so no
  // UTF-16 unit is split; a surrogate pair split by the cut ends in U+FFFD, because its second
  // half can't be read from `text`.
  if (length > kMaxNameBytes) length = kMaxNameBytes;
  const Bytes text = file.Part(uint64_t{offset} + 4, length);
  name->clear();
  for (uint32_t i = 0; i < length; i += 2) {
    uint16_t unit = 0;
    text.Read16(i, &unit);
    uint32_t code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint16_t low = 0;
      if (text.Read16(i + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra step of `i` below skips the low half, which would otherwise be taken
        // for a lone surrogate.
        code_point = 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
        i += 2;
      } else {
        code_point = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    AppendUtf8(code_point, name);
  }
  return true;
}

// Reads the x64 context at the location (size, offset); leaves `context` absent when it lies
// outside the file or is too short.
void ReadContext(const Bytes& file, uint32_t size, uint32_t offset, MinidumpContext* context) {
  // This check covers every read below, so their results need no test. A missing context isn't an
  // error: the exception's code and address are still of use without it.
  if (size < kContextMinimumSize || !file.Holds(offset, size)) return;
  for (int i = 0; i < 16; ++i) {
    // The context stores the registers in unwind-code order, so index i needs no mapping: rsp,
    // number 4, is read from 0x78 + 32 = 0x98.
    file.Read64(uint64_t{offset} + kContextRegisters + 8 * i, &context->registers[i]);
  }
  file.Read64(uint64_t{offset} + kContextRip, &context->rip);
  context->present = true;
}

// Adds the memory at (size, offset) of the file as the process's memory from `start`; memory
// outside the file is left out.
void AddMemory(const Bytes& file, uint64_t start, uint32_t size, uint32_t offset, Minidump* dump) {
  // The last test drops a range whose end wraps past the top of the address space, including one
  // that would end exactly there. The size is checked against the file before the resize, so a
  // false size can't cause a large allocation.
  if (size == 0 || !file.Holds(offset, size) || start + size < start) return;
  MinidumpMemory memory;
  memory.start = start;
  memory.bytes.resize(size);
  for (uint32_t i = 0; i < size; ++i) memory.bytes[i] = file.Byte(uint64_t{offset} + i);
  dump->memory.push_back(std::move(memory));
}

// The size check covers all the fixed offsets read here, the last being the context's location in
// the final 8 bytes (160 and 164). That location counts from the start of the file, not of the
// stream.
bool ParseException(const Bytes& file, const Bytes& stream, Minidump* dump, std::string* error) {
  if (stream.size() < kExceptionStreamSize) {
    *error = "the exception stream is cut short";
    return false;
  }
  stream.Read32(0, &dump->exception.thread_id);
  stream.Read32(8, &dump->exception.code);
  stream.Read32(12, &dump->exception.flags);
  stream.Read64(24, &dump->exception.address);
  uint32_t context_size = 0, context_offset = 0;
  stream.Read32(160, &context_size);
  stream.Read32(164, &context_offset);
  ReadContext(file, context_size, context_offset, &dump->exception.context);
  dump->has_exception = true;
  return true;
}

bool ParseThreadList(const Bytes& file, const Bytes& stream, Minidump* dump, std::string* error) {
  uint32_t count = 0;
  // The product is taken in 64 bits, as a count near 2^32 times 48 would wrap in 32 bits and pass.
  // Passing also bounds the resize below by what the stream really holds.
  if (!stream.Read32(0, &count) || !stream.Holds(4, uint64_t{count} * kThreadSize)) {
    *error = "the thread list is cut short";
    return false;
  }
  dump->thread_ids.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 4 + uint64_t{i} * kThreadSize;
    stream.Read32(at, &dump->thread_ids[i]);
    // The thread's stack: start, size, offset in the file.
    uint64_t stack_start = 0;
    uint32_t stack_size = 0, stack_offset = 0;
    stream.Read64(at + 24, &stack_start);
    stream.Read32(at + 32, &stack_size);
    stream.Read32(at + 36, &stack_offset);
    // A stack that can't be used is dropped without failing the parse; the thread's id stays in
    // the list.
    AddMemory(file, stack_start, stack_size, stack_offset, dump);
  }
  dump->has_thread_list = true;
  return true;
}

bool ParseModuleList(const Bytes& file, const Bytes& stream, Minidump* dump, std::string* error) {
  uint32_t count = 0;
  if (!stream.Read32(0, &count) || !stream.Holds(4, uint64_t{count} * kModuleSize)) {
    *error = "the module list is cut short";
    return false;
  }
  dump->modules.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 4 + uint64_t{i} * kModuleSize;
    MinidumpModule& module = dump->modules[i];
    uint32_t name_offset = 0;
    stream.Read64(at, &module.base);
    stream.Read32(at + 8, &module.size);
    stream.Read32(at + 16, &module.time_stamp);
    stream.Read32(at + 20, &name_offset);
    // Unlike a stack outside the file, a bad name fails the whole parse, with the error ReadName
    // stored.
    if (!ReadName(file, name_offset, &module.name, error)) return false;
  }
  dump->has_module_list = true;
  return true;
}

// The memory list: a count, then ranges of start, size and offset in the file.
bool ParseMemoryList(const Bytes& file, const Bytes& stream, Minidump* dump, std::string* error) {
  uint32_t count = 0;
  if (!stream.Read32(0, &count) || !stream.Holds(4, uint64_t{count} * kMemoryDescriptorSize)) {
    *error = "the memory list is cut short";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 4 + uint64_t{i} * kMemoryDescriptorSize;
    uint64_t start = 0;
    uint32_t size = 0, offset = 0;
    stream.Read64(at, &start);
    stream.Read32(at + 8, &size);
    stream.Read32(at + 12, &offset);
    // Ranges are appended after those already gathered, so whether stacks or these ranges come
    // first in `dump->memory` follows the order of the directory. Overlapping ranges are kept as
    // they are.
    AddMemory(file, start, size, offset, dump);
  }
  return true;
}

// `digits` is a minimum width, padded with zeros: Hex(0x1110, 8) gives 0x00001110 and Hex(0x1110,
// 0) gives 0x1110. The longest result, 0x and 16 digits, fits the buffer with its terminator.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*" PRIX64, digits, value);
  return text;
}

}  // namespace

bool ParseMinidump(const uint8_t* data, size_t size, Minidump* dump, std::string* error) {
  *dump = Minidump();
  const Bytes file(data, size);
  uint32_t signature = 0, stream_count = 0, directory = 0;
  // Once the 32 header bytes are known to be there, the stream count and directory offset can be
  // read below without testing the results.
  if (!file.Holds(0, kHeaderSize) || !file.Read32(0, &signature) || signature != kSignature) {
    *error = "not a minidump (no MDMP header)";
    return false;
  }
  file.Read32(8, &stream_count);
  file.Read32(12, &directory);
  if (!file.Holds(directory, uint64_t{stream_count} * kDirectoryEntrySize)) {
    *error = "the stream directory lies outside the file";
    return false;
  }
  bool seen_exception = false, seen_threads = false, seen_modules = false, seen_memory = false;
  for (uint32_t i = 0; i < stream_count; ++i) {
    const uint64_t entry = uint64_t{directory} + uint64_t{i} * kDirectoryEntrySize;
    uint32_t type = 0, stream_size = 0, stream_offset = 0;
    file.Read32(entry, &type);
    file.Read32(entry + 4, &stream_size);
    file.Read32(entry + 8, &stream_offset);
    bool* seen = type == kExceptionStream    ? &seen_exception
                 : type == kThreadListStream ? &seen_threads
                 : type == kModuleListStream ? &seen_modules
                 : type == kMemoryListStream ? &seen_memory
                                             : nullptr;
    // Skipping comes before the location check, so an unknown or repeated stream that points
    // outside the file doesn't fail the parse.
    if (seen == nullptr || *seen) continue;
    *seen = true;
    if (!file.Holds(stream_offset, stream_size)) {
      *error = "stream " + std::to_string(type) + " lies outside the file";
      return false;
    }
    const Bytes stream = file.Part(stream_offset, stream_size);
    const bool parsed = type == kExceptionStream    ? ParseException(file, stream, dump, error)
                        : type == kThreadListStream ? ParseThreadList(file, stream, dump, error)
                        : type == kModuleListStream ? ParseModuleList(file, stream, dump, error)
                                                    : ParseMemoryList(file, stream, dump, error);
    if (!parsed) return false;
  }
  return true;
}

// The first range holding all 8 bytes answers, so with overlapping ranges the earlier one in
// `dump.memory` wins. A value that straddles two ranges isn't pieced together, even if they
// adjoin.
bool ReadMemory64(const Minidump& dump, uint64_t address, uint64_t* value) {
  for (const MinidumpMemory& memory : dump.memory) {
    // The order of the tests matters: each one keeps the next subtraction from wrapping below
    // zero.
    if (address < memory.start || address - memory.start > memory.bytes.size() ||
        memory.bytes.size() - (address - memory.start) < 8) {
      continue;
    }
    const size_t at = static_cast<size_t>(address - memory.start);
    *value = 0;
    for (int i = 7; i >= 0; --i) *value = (*value << 8) | memory.bytes[at + i];
    return true;
  }
  return false;
}

const MinidumpModule* FindModule(const Minidump& dump, uint64_t address) {
  for (const MinidumpModule& module : dump.modules) {
    // Comparing the distance from the base avoids base + size, which could overflow. The end is
    // exclusive: with size 0x2000, base + 0x1FFF is inside and base + 0x2000 isn't.
    if (address >= module.base && address - module.base < module.size) return &module;
  }
  return nullptr;
}

// The strings are literals, so callers may keep the pointer; they must handle null for a code not
// listed.
const char* ExceptionCodeName(uint32_t code) {
  switch (code) {
    case crash_codes::kAccessViolation:
      return "EXCEPTION_ACCESS_VIOLATION";
    case crash_codes::kStackOverflow:
      return "EXCEPTION_STACK_OVERFLOW";
    case crash_codes::kIllegalInstruction:
      return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case crash_codes::kPrivilegedInstruction:
      return "EXCEPTION_PRIV_INSTRUCTION";
    case crash_codes::kIntegerDivideByZero:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case crash_codes::kIntegerOverflow:
      return "EXCEPTION_INT_OVERFLOW";
    case crash_codes::kBreakpoint:
      return "EXCEPTION_BREAKPOINT";
    case crash_codes::kStackBufferOverrun:
      return "STATUS_STACK_BUFFER_OVERRUN (fail-fast)";
    case crash_codes::kInvalidParameter:
      return "STATUS_INVALID_CRUNTIME_PARAMETER (invalid parameter)";
    case crash_codes::kAbort:
      return "STATUS_FATAL_APP_EXIT (abort)";
    case crash_codes::kMicrosoftCppException:
      return "C++ exception (Microsoft runtime)";
    case crash_codes::kTerminate:
      return "std::terminate (orvanehub)";
    case crash_codes::kPureCall:
      return "pure virtual call (orvanehub)";
    default:
      return nullptr;
  }
}

std::string DescribeMinidump(const Minidump& dump) {
  std::string text;
  if (dump.has_exception) {
    const MinidumpException& exception = dump.exception;
    const char* name = ExceptionCodeName(exception.code);
    text += "exception code: " + Hex(exception.code, 8);
    if (name != nullptr) text += std::string(" ") + name;
    text += "\nexception address: " + Hex(exception.address, 16) + "\n";
    const MinidumpModule* module = FindModule(dump, exception.address);
    // Width 0 prints the offset without padding, as in "+ 0x1110". An address in no module, such
    // as a jump through a bad pointer, gives "none".
    text += "module: " + (module == nullptr
                              ? std::string("none")
                              : module->name + " + " + Hex(exception.address - module->base, 0));
    text += "\ncrashing thread: " + std::to_string(exception.thread_id);
    bool listed = false;
    for (uint32_t id : dump.thread_ids) listed = listed || id == exception.thread_id;
    text += listed ? " (in the thread list)\n" : " (not in the thread list)\n";
  } else {
    text += "exception: none (the dump holds no exception stream)\n";
  }
  text += "threads:";
  // A list that is present but empty leaves the rest of the line blank, which sets it apart from a
  // dump without the stream.
  if (!dump.has_thread_list) text += " none listed";
  for (uint32_t id : dump.thread_ids) text += " " + std::to_string(id);
  text += "\nmodules:";
  if (!dump.has_module_list) text += " none listed";
  text += "\n";
  for (const MinidumpModule& module : dump.modules) {
    text += "  " + Hex(module.base, 16) + " " + Hex(module.size, 8) + " " + module.name + "\n";
  }
  return text;
}

}  // namespace crash_inspect
