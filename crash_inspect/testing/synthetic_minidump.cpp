/*
 * Serialises a description of a crash into the bytes of a minidump, front to back in one growing
 * buffer. Positions that are not known yet are written as zero, remembered, and patched once the
 * data they point to has been appended. Each stream fills the next directory entry, so the order
 * of the code is the order of the directory. Names, stacks, the context and memory contents lie
 * outside the streams and are reached by file offset only.
 */
#include "crash_inspect/testing/synthetic_minidump.h"

namespace crash_inspect {
namespace {

class Writer {
 public:
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

  void Put16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void Put32(uint32_t value) {
    Put16(static_cast<uint16_t>(value));
    Put16(static_cast<uint16_t>(value >> 16));
  }
  void Put64(uint64_t value) {
    Put32(static_cast<uint32_t>(value));
    Put32(static_cast<uint32_t>(value >> 32));
  }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void PutBytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // Overwrites four bytes already written, without growing the buffer: the offset must come from
  // an earlier size() with its placeholder in place.
  void Set32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> BuildMinidump(const SyntheticMinidump& content) {
  // Must equal the number of begin_stream and end_stream pairs run below, since the directory is
  // reserved from it. With an exception and memory it is 4, so the directory takes 48 bytes and
  // the first stream starts at 32 + 48 = 80.
  const uint32_t stream_count =
      (content.with_exception ? 3 : 2) + (content.memory.empty() ? 0 : 1);
  Writer file;
  // Header: signature, version, stream count, directory offset, checksum, time, flags.
  file.Put32(0x504D444D);
  file.Put32(0x0000A793);
  file.Put32(stream_count);
  // The directory follows the header directly: six 4-byte fields and one of 8 bytes make 32.
  file.Put32(32);
  file.Put32(0);
  file.Put32(0);
  file.Put64(0);
  // The directory, filled in as the streams are laid down.
  const size_t directory = file.size();
  file.Zeros(12 * stream_count);
  size_t entry = directory;
  // An entry is type, size, offset, 4 bytes each. Only end_stream moves on to the next entry, so
  // streams cannot be nested, and whatever is appended before it counts towards the stream's size.
  auto begin_stream = [&](uint32_t type) {
    file.Set32(entry, type);
    file.Set32(entry + 8, static_cast<uint32_t>(file.size()));
    return file.size();
  };
  auto end_stream = [&](size_t start) {
    file.Set32(entry + 4, static_cast<uint32_t>(file.size() - start));
    entry += 12;
  };

  size_t context_location = 0;
  if (content.with_exception) {
    const size_t start = begin_stream(6);
    file.Put32(content.exception_thread_id);
    file.Put32(0);                       // alignment
    file.Put32(content.exception_code);  // the exception record
    file.Put32(1);                       // flags: non-continuable
    file.Put64(0);                       // nested record
    file.Put64(content.exception_address);
    file.Put32(0);       // parameter count
    file.Put32(0);       // alignment
    file.Zeros(15 * 8);  // parameters
    // Stays zero, size and offset, unless a context is written further down.
    context_location = file.size();
    file.Put32(0);       // context location: size, offset
    file.Put32(0);
    end_stream(start);
  }

  size_t start = begin_stream(3);
  file.Put32(static_cast<uint32_t>(content.thread_ids.size()));
  std::vector<size_t> stack_fields;
  for (size_t i = 0; i < content.thread_ids.size(); ++i) {
    file.Put32(content.thread_ids[i]);
    file.Zeros(20);  // suspend count, priorities, TEB
    // Threads past the end of thread_stacks keep a zero start, size and offset.
    const bool with_stack = i < content.thread_stacks.size();
    file.Put64(with_stack ? content.thread_stacks[i].start : 0);  // the stack: start, size, offset
    file.Put32(with_stack ? static_cast<uint32_t>(content.thread_stacks[i].bytes.size()) : 0);
    stack_fields.push_back(file.size());
    file.Put32(0);  // set below
    file.Zeros(8);  // context
  }
  end_stream(start);

  start = begin_stream(4);
  file.Put32(static_cast<uint32_t>(content.modules.size()));
  std::vector<size_t> name_fields;
  for (const SyntheticModule& module : content.modules) {
    file.Put64(module.base);
    file.Put32(module.size);
    file.Put32(module.checksum);
    file.Put32(module.time_stamp);
    name_fields.push_back(file.size());
    file.Put32(0);         // name offset, set below
    // A module record is 108 bytes, of which the fields above take 8 + 4 * 4 = 24.
    file.Zeros(108 - 24);  // version information, CodeView and misc records, reserved
  }
  end_stream(start);

  for (size_t i = 0; i < content.modules.size(); ++i) {
    file.Set32(name_fields[i], static_cast<uint32_t>(file.size()));
    const std::u16string& name = content.modules[i].name;
    // The length is in bytes, not UTF-16 units: a name of 10 units gives 20.
    file.Put32(static_cast<uint32_t>(2 * name.size()));
    for (char16_t unit : name) file.Put16(unit);
    file.Put16(0);  // the terminator, not counted in the length
  }

  // The second bound skips stacks beyond the last thread, which have no field to patch.
  for (size_t i = 0; i < content.thread_stacks.size() && i < stack_fields.size(); ++i) {
    file.Set32(stack_fields[i], static_cast<uint32_t>(file.size()));
    file.PutBytes(content.thread_stacks[i].bytes);
  }

  if (content.with_context && content.with_exception) {
    // An x64 CONTEXT of 0x4D0 bytes: the general registers from 0x78, rip at 0xF8.
    const size_t context = file.size();
    file.Zeros(0x78);
    for (uint64_t value : content.registers) file.Put64(value);
    file.Put64(content.rip);
    // Sixteen registers from 0x78 end at 0xF8 and rip ends at 0x100; the rest is padding up to the
    // full size.
    file.Zeros(0x4D0 - 0x100);
    file.Set32(context_location, 0x4D0);
    file.Set32(context_location + 4, static_cast<uint32_t>(context));
  }

  if (!content.memory.empty()) {
    const size_t list = begin_stream(5);
    file.Put32(static_cast<uint32_t>(content.memory.size()));
    std::vector<size_t> offset_fields;
    for (const SyntheticMemory& memory : content.memory) {
      file.Put64(memory.start);
      file.Put32(static_cast<uint32_t>(memory.bytes.size()));
      offset_fields.push_back(file.size());
      file.Put32(0);  // set below
    }
    // Ended before the contents are appended, so the stream's size covers just the count and the
    // 16-byte descriptors: 36 bytes for two ranges.
    end_stream(list);
    for (size_t i = 0; i < content.memory.size(); ++i) {
      file.Set32(offset_fields[i], static_cast<uint32_t>(file.size()));
      file.PutBytes(content.memory[i].bytes);
    }
  }
  return file.Take();
}

SyntheticMinidump SampleCrash() {
  SyntheticMinidump dump;
  dump.exception_thread_id = 0x2C4;
  dump.exception_code = 0xC0000005;
  // Lies 0x45678 bytes into the second module; the crashing thread is likewise the second of the
  // three.
  dump.exception_address = 0x00007FF812345678;
  dump.thread_ids = {0x120, 0x2C4, 0x3A8};
  dump.modules = {{0x0000000140000000, 0x00200000, u"C:\\app\\orvanehub.exe"},
                  {0x00007FF812300000, 0x00080000, u"C:\\app\\flutter_windows.dll"}};
  return dump;
}

}  // namespace crash_inspect
