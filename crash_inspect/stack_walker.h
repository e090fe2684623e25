#ifndef CRASH_INSPECT_STACK_WALKER_H_
#define CRASH_INSPECT_STACK_WALKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "crash_inspect/minidump_reader.h"
#include "crash_inspect/pe_image.h"

// Walks an x64 thread's call stack in a dump with the unwind tables of the modules' files
// (the way the system's own unwinder does, from each function's unwind codes), reading the
// stack from the dump's memory. Every read is checked: a walk over bad data ends with a
// reason, never outside the dump or the images. Pure functions; safe from any thread.

namespace crash_inspect {

struct StackFrame {
  uint64_t pc = 0;  // the instruction: the crash's, then return addresses
  uint64_t sp = 0;  // the stack pointer in that frame
  int module = -1;  // index in the dump's module list, or -1
  // Found by scanning the stack past frames of modules without unwind tables (see WalkStack),
  // not by unwinding: the frame is likely, not certain.
  bool scanned = false;
};

struct StackWalk {
  std::vector<StackFrame> frames;
  std::string end;  // why the walk ended
};

// The image of each of the dump's modules (same index), or null where none is known.
using ModuleImages = std::vector<const PeImage*>;

// Walks from `context` (the crash's) for at most `max_frames` frames. Frames in a module
// without an image (a system library, which no symbols folder holds) cannot be unwound: the
// walk lists the first such frame, then scans the stack upwards from it for the nearest value
// that is a return address into a module with an image (it follows a call instruction there,
// inside a function of its table), and goes on from that frame, marked as scanned. Registers
// the skipped frames saved are then unknown; a function found so that uses a frame pointer may
// end the walk early. A caller outside every module, or outside its module's function table,
// is passed over the same way.
StackWalk WalkStack(const Minidump& dump, const ModuleImages& images,
                    const MinidumpContext& context, size_t max_frames = 100000);

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_STACK_WALKER_H_
