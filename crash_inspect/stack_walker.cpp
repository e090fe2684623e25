#include "crash_inspect/stack_walker.h"

namespace crash_inspect {
namespace {

// The unwind information (version 1 or 2): version and flags, prolog size, code count, frame
// register and its scaled offset, then the codes, two bytes each (an operation may take one to
// two more slots), padded to an even count, then the chained entry when the flags say so.
constexpr uint8_t kChainInfo = 0x4;
constexpr int kMaxChain = 32;

enum UnwindOperation : uint8_t {
  kPushNonvolatile = 0,
  kAllocLarge = 1,
  kAllocSmall = 2,
  kSetFramePointer = 3,
  kSaveNonvolatile = 4,
  kSaveNonvolatileFar = 5,
  kEpilog = 6,
  kSpareCode = 7,
  kSaveXmm128 = 8,
  kSaveXmm128Far = 9,
  kPushMachineFrame = 10,
};

struct Registers {
  uint64_t values[16] = {};
  uint64_t rip = 0;
};

uint16_t Slot(const uint8_t* codes, int i) {
  return static_cast<uint16_t>(codes[2 * i] | codes[2 * i + 1] << 8);
}

// Undoes the prolog of the function `function` for an instruction `offset` bytes into it:
// the stack pointer and the saved registers as they were at its entry. False with `*why` when
// the unwind information cannot be read or the stack is not in the dump.
bool UndoProlog(const Minidump& dump, const PeImage& image, RuntimeFunction function,
                uint32_t offset, Registers* registers, std::string* why) {
  for (int chain = 0; chain < kMaxChain; ++chain) {
    uint8_t header[4];
    if (!image.ReadRva(function.unwind_info, sizeof(header), header)) {
      *why = "unwind information outside the image";
      return false;
    }
    const int version = header[0] & 0x7;
    const int flags = header[0] >> 3;
    const uint32_t prolog_size = header[1];
    const int count = header[2];
    const int frame_register = header[3] & 0xF;
    const uint64_t frame_offset = static_cast<uint64_t>(header[3] >> 4) * 16;
    if (version != 1 && version != 2) {
      *why = "unknown unwind information version " + std::to_string(version);
      return false;
    }
    uint8_t codes[2 * 256];
    const int padded = (count + 1) & ~1;
    if (!image.ReadRva(function.unwind_info + 4, 2 * static_cast<size_t>(padded), codes)) {
      *why = "unwind codes outside the image";
      return false;
    }
    // An operation of the prolog takes effect only once the instruction after it has run.
    const bool in_prolog = chain == 0 && offset < prolog_size;
    uint64_t& rsp = registers->values[kRegisterRsp];
    for (int i = 0; i < count;) {
      const uint16_t slot = Slot(codes, i);
      const uint32_t code_offset = slot & 0xFF;
      const int operation = (slot >> 8) & 0xF;
      const int info = slot >> 12;
      int slots = 1;
      uint64_t value = 0;
      switch (operation) {
        case kAllocLarge:
          slots = info == 0 ? 2 : 3;
          break;
        case kSaveNonvolatile:
        case kSaveXmm128:
        case kEpilog:
          slots = 2;
          break;
        case kSaveNonvolatileFar:
        case kSaveXmm128Far:
          slots = 3;
          break;
        default:
          break;
      }
      if (i + slots > count) {
        *why = "unwind codes cut short";
        return false;
      }
      const bool done = !in_prolog || code_offset <= offset;
      if (done) {
        switch (operation) {
          case kPushNonvolatile:
            if (!ReadMemory64(dump, rsp, &registers->values[info])) {
              *why = "stack not in the dump";
              return false;
            }
            rsp += 8;
            break;
          case kAllocLarge:
            rsp += info == 0 ? uint64_t{Slot(codes, i + 1)} * 8
                             : uint64_t{Slot(codes, i + 1)} | uint64_t{Slot(codes, i + 2)} << 16;
            break;
          case kAllocSmall:
            rsp += uint64_t{static_cast<unsigned>(info)} * 8 + 8;
            break;
          case kSetFramePointer:
            rsp = registers->values[frame_register] - frame_offset;
            break;
          case kSaveNonvolatile:
          case kSaveNonvolatileFar:
            value = operation == kSaveNonvolatile
                        ? uint64_t{Slot(codes, i + 1)} * 8
                        : uint64_t{Slot(codes, i + 1)} | uint64_t{Slot(codes, i + 2)} << 16;
            if (!ReadMemory64(dump, rsp + value, &registers->values[info])) {
              *why = "stack not in the dump";
              return false;
            }
            break;
          case kPushMachineFrame: {
            // The processor pushed a frame (an interrupt or exception): rip, cs, flags, rsp,
            // ss, after an error code when info is 1.
            const uint64_t frame = rsp + (info == 1 ? 8 : 0);
            uint64_t rip = 0, saved_rsp = 0;
            if (!ReadMemory64(dump, frame, &rip) || !ReadMemory64(dump, frame + 24, &saved_rsp)) {
              *why = "stack not in the dump";
              return false;
            }
            registers->rip = rip;
            rsp = saved_rsp;
            return true;  // the return address is the pushed one
          }
          case kSaveXmm128:
          case kSaveXmm128Far:
          case kEpilog:
          case kSpareCode:
            break;
          default:
            *why = "unknown unwind operation " + std::to_string(operation);
            return false;
        }
      }
      i += slots;
    }
    if ((flags & kChainInfo) == 0) break;
    // The chained entry follows the (even) codes: its prolog has run in full.
    uint8_t chained[12];
    if (!image.ReadRva(function.unwind_info + 4 + 2 * static_cast<uint32_t>(padded),
                       sizeof(chained), chained)) {
      *why = "chained unwind information outside the image";
      return false;
    }
    function.begin = static_cast<uint32_t>(chained[0] | chained[1] << 8 | chained[2] << 16 |
                                           static_cast<uint32_t>(chained[3]) << 24);
    function.unwind_info = static_cast<uint32_t>(chained[8] | chained[9] << 8 | chained[10] << 16 |
                                                 static_cast<uint32_t>(chained[11]) << 24);
    if (chain + 1 == kMaxChain) {
      *why = "unwind information chained too deep";
      return false;
    }
  }
  // The return address, popped.
  uint64_t& rsp = registers->values[kRegisterRsp];
  if (!ReadMemory64(dump, rsp, &registers->rip)) {
    *why = "stack not in the dump";
    return false;
  }
  rsp += 8;
  return true;
}

// How far above the stack pointer a scan looks for a return address.
constexpr uint64_t kScanLimit = 256 * 1024;

// True when the `rva` of `image` follows a call instruction (direct, through a register or
// through memory) inside a function of its table.
bool IsReturnAddress(const PeImage& image, uint32_t rva) {
  RuntimeFunction function;
  uint8_t before[7];
  if (rva < sizeof(before) || !image.FindFunction(rva - 1, &function) ||
      !image.ReadRva(rva - static_cast<uint32_t>(sizeof(before)), sizeof(before), before)) {
    return false;
  }
  // before[6] is the byte just before rva. "call rel32": E8 and 4 bytes. "call r/m64": FF
  // with the ModRM reg field 2, followed by nothing, a displacement of 1 or 4 bytes, with or
  // without a SIB byte.
  if (before[2] == 0xE8) return true;
  for (int length = 2; length <= 7; ++length) {
    const int at = 7 - length;
    if (before[at] == 0xFF && (before[at + 1] & 0x38) == 0x10) return true;
  }
  return false;
}

int ModuleIndex(const Minidump& dump, uint64_t address) {
  for (size_t i = 0; i < dump.modules.size(); ++i) {
    const MinidumpModule& module = dump.modules[i];
    if (address >= module.base && address - module.base < module.size) return static_cast<int>(i);
  }
  return -1;
}

// Looks upwards from the stack pointer for the nearest return address into a module with an
// image; on success makes it the next frame's (rip, and the stack pointer above it).
bool ScanForReturnAddress(const Minidump& dump, const ModuleImages& images,
                          Registers* registers) {
  uint64_t& rsp = registers->values[kRegisterRsp];
  for (uint64_t at = rsp; at - rsp < kScanLimit; at += 8) {
    uint64_t value = 0;
    if (!ReadMemory64(dump, at, &value)) return false;
    const int target = ModuleIndex(dump, value);
    if (target < 0 || static_cast<size_t>(target) >= images.size() ||
        images[static_cast<size_t>(target)] == nullptr ||
        !IsReturnAddress(*images[static_cast<size_t>(target)],
                         static_cast<uint32_t>(value - dump.modules[static_cast<size_t>(target)].base))) {
      continue;
    }
    registers->rip = value;
    rsp = at + 8;
    return true;
  }
  return false;
}

}  // namespace

StackWalk WalkStack(const Minidump& dump, const ModuleImages& images,
                    const MinidumpContext& context, size_t max_frames) {
  StackWalk walk;
  if (!context.present) {
    walk.end = "the dump holds no context for the thread";
    return walk;
  }
  Registers registers;
  for (int i = 0; i < 16; ++i) registers.values[i] = context.registers[i];
  registers.rip = context.rip;
  bool scanned = false;      // the next frame is found by scanning
  bool any_scanned = false;  // a frame so far was
  for (size_t depth = 0; depth < max_frames; ++depth) {
    StackFrame frame;
    frame.pc = registers.rip;
    frame.sp = registers.values[kRegisterRsp];
    frame.module = ModuleIndex(dump, frame.pc);
    frame.scanned = scanned;
    any_scanned = any_scanned || scanned;
    scanned = false;
    walk.frames.push_back(frame);
    if (frame.pc == 0 && depth > 0) {
      walk.end = "end of the stack";
      return walk;
    }
    // A caller's address is a return address: the call itself is the byte before.
    const uint64_t lookup = depth == 0 ? frame.pc : frame.pc - 1;
    const int module = ModuleIndex(dump, lookup);
    const PeImage* image = module < 0 || static_cast<size_t>(module) >= images.size()
                               ? nullptr
                               : images[static_cast<size_t>(module)];
    RuntimeFunction function;
    const uint64_t rsp_before = registers.values[kRegisterRsp];
    if (module >= 0 && image == nullptr) {
      // Scan upwards for a return address into a module with unwind tables.
      if (!ScanForReturnAddress(dump, images, &registers)) {
        walk.end = "no unwind tables for " + dump.modules[static_cast<size_t>(module)].name +
                   ", and no return address above it into a module with tables";
        return walk;
      }
      scanned = true;
      continue;
    }
    const uint32_t rva =
        module < 0 ? 0 : static_cast<uint32_t>(lookup - dump.modules[static_cast<size_t>(module)].base);
    if (image != nullptr && image->FindFunction(rva, &function)) {
      std::string why;
      if (!UndoProlog(dump, *image, function, rva - function.begin, &registers, &why)) {
        walk.end = why;
        return walk;
      }
    } else if (depth == 0) {
      // A leaf function, or a jump outside every module (a call through a null pointer): the
      // return address is on top of the stack, unless the leaf has pushed something (a stack
      // probe saves two registers): then the nearest return address above is taken.
      uint64_t& rsp = registers.values[kRegisterRsp];
      if (!ReadMemory64(dump, rsp, &registers.rip)) {
        walk.end = "stack not in the dump";
        return walk;
      }
      const int target = ModuleIndex(dump, registers.rip);
      const PeImage* target_image = target < 0 || static_cast<size_t>(target) >= images.size()
                                        ? nullptr
                                        : images[static_cast<size_t>(target)];
      if (target < 0 || (target_image != nullptr &&
                         !IsReturnAddress(*target_image,
                                          static_cast<uint32_t>(registers.rip -
                                                                dump.modules[static_cast<size_t>(target)].base)))) {
        if (!ScanForReturnAddress(dump, images, &registers)) {
          walk.end = "no return address above a leaf function";
          return walk;
        }
        scanned = true;
        continue;
      }
      rsp += 8;
    } else {
      // A caller outside every module or outside its module's table (a stale value a scan
      // took for a return address, or code without tables): scan on from here.
      if (!ScanForReturnAddress(dump, images, &registers)) {
        walk.end = module < 0 ? "an address outside every module" : "no unwind entry for a caller";
        return walk;
      }
      scanned = true;
      continue;
    }
    if (registers.values[kRegisterRsp] <= rsp_before) {
      walk.end = "the stack pointer did not move up";
      return walk;
    }
    if (registers.rip == 0) {
      // After a frame found by scanning, a zero may come from registers the scan could not
      // restore rather than from the stack's end: look on above.
      if (!any_scanned || !ScanForReturnAddress(dump, images, &registers)) {
        walk.end = "end of the stack";
        return walk;
      }
      scanned = true;
    }
    any_scanned = any_scanned || scanned;
  }
  walk.end = "frame limit reached";
  return walk;
}

}  // namespace crash_inspect
