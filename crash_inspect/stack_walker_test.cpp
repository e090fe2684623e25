#include "crash_inspect/stack_walker.h"

#include <gtest/gtest.h>

#include "crash_inspect/testing/synthetic_minidump.h"
#include "crash_inspect/testing/synthetic_pe_image.h"

namespace crash_inspect {
namespace {

constexpr uint64_t kBase = 0x140000000;
constexpr uint64_t kStack = 0x7000;

// Three functions with unwind information, as a compiler lays them out:
//   A [0x1100, 0x1200): push rbp; push rbx; sub rsp, 0x28            (prolog 6 bytes)
//   B [0x1200, 0x1300): push rbp; mov rbp, rsp; sub rsp, 0x20        (frame pointer rbp)
//   C [0x1300, 0x1400): sub rsp, 0x100; mov [rsp+0x10], rsi          (its unwind information
//                       chained from an empty first one)
// and a leaf function (no table entry) at [0x1000, 0x1100).
class StackWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticPeImage pe;
    pe.image_base = kBase;
    pe.content.assign(0x600, 0xCC);
    auto put = [&](uint32_t rva, std::vector<uint8_t> bytes) {
      for (size_t i = 0; i < bytes.size(); ++i) pe.content[rva - kSyntheticSectionRva + i] = bytes[i];
    };
    auto put32 = [&](uint32_t rva, uint32_t value) {
      put(rva, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    };
    // Unwind information: version 1 | flags << 3, prolog size, code count, frame register |
    // offset << 4, then codes (prolog offset, operation | info << 4), last prolog step first.
    put(0x1400, {0x01, 6, 3, 0, 6, 0x42, 2, 0x30, 1, 0x50, 0, 0});  // A
    put(0x1420, {0x01, 8, 3, 0x05, 8, 0x32, 4, 0x03, 1, 0x50, 0, 0});  // B
    put(0x1440, {0x21, 0, 0, 0});  // C: nothing of its own, chained
    put32(0x1444, 0x1300);
    put32(0x1448, 0x1400);
    put32(0x144C, 0x1460);
    put(0x1460, {0x01, 12, 4, 0, 12, 0x64, 2, 0, 4, 0x01, 0x20, 0});  // save rsi 0x10; alloc 0x100
    // The function table.
    const uint32_t table[][3] = {{0x1100, 0x1200, 0x1400}, {0x1200, 0x1300, 0x1420},
                                 {0x1300, 0x1400, 0x1440}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) put32(0x1500 + 12 * i + 4 * j, table[i][j]);
    }
    pe.function_table = 0x1500;
    pe.function_count = 3;
    image_bytes_ = BuildPeImage(pe);
    ASSERT_TRUE(Reparse());

    dump_.exception_thread_id = 7;
    dump_.exception_code = 0xC0000005;
    dump_.thread_ids = {7};
    dump_.modules = {{kBase, image_.size_of_image(), u"C:\\app\\orvanehub.exe", 0x5F000000},
                     {0x7FF800000000, 0x10000, u"C:\\windows\\system32\\ntdll.dll", 1}};
    dump_.with_context = true;
    stack_.assign(0x200, 0);
  }

  // Parses image_bytes_ (changed by a test) into image_.
  bool Reparse() {
    std::string error;
    const bool parsed = image_.Parse(image_bytes_, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed;
  }

  void SetStack(uint64_t offset, uint64_t value) {
    for (int i = 0; i < 8; ++i) stack_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  StackWalk Walk(uint64_t rip, size_t stack_bytes) {
    dump_.registers[kRegisterRsp] = kStack;
    dump_.rip = rip;
    dump_.memory = {{kStack, std::vector<uint8_t>(stack_.begin(), stack_.begin() + stack_bytes)}};
    const std::vector<uint8_t> bytes = BuildMinidump(dump_);
    Minidump dump;
    std::string error;
    EXPECT_TRUE(ParseMinidump(bytes.data(), bytes.size(), &dump, &error)) << error;
    return WalkStack(dump, {&image_, nullptr}, dump.exception.context);
  }

  // The frames' instruction pointers.
  static std::vector<uint64_t> Pcs(const StackWalk& walk) {
    std::vector<uint64_t> pcs;
    for (const StackFrame& frame : walk.frames) pcs.push_back(frame.pc);
    return pcs;
  }

  std::vector<uint8_t> image_bytes_;
  PeImage image_;
  SyntheticMinidump dump_;
  std::vector<uint8_t> stack_;
};

TEST_F(StackWalkerTest, WalksThroughSavedRegistersFramePointerAndChainedInformation) {
  // B has moved its stack pointer 16 bytes below its fixed frame (alloca): only its frame
  // pointer finds the frame.
  SetStack(40, 0xBB);              // A: rbx
  SetStack(48, kStack + 112);      // A: rbp, B's frame pointer
  SetStack(56, kBase + 0x1250);    // A returns into B
  SetStack(96, kBase + 0x1999);    // where B's frame would be without the frame pointer
  SetStack(112, 0);                // B: rbp
  SetStack(120, kBase + 0x1310);   // B returns into C
  SetStack(128 + 0x10, 0x5151);    // C: rsi
  SetStack(128 + 0x100, 0);        // C returns nowhere: the stack's end
  const StackWalk walk = Walk(kBase + 0x1110, 0x200);
  EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1110, kBase + 0x1250, kBase + 0x1310}));
  ASSERT_EQ(walk.frames.size(), 3u);
  EXPECT_EQ(walk.frames[1].sp, kStack + 64);
  EXPECT_EQ(walk.frames[2].sp, kStack + 128);
  EXPECT_EQ(walk.frames[0].module, 0);
  EXPECT_EQ(walk.end, "end of the stack");
}

TEST_F(StackWalkerTest, UndoesOnlyThePrologStepsThatHaveRun) {
  // Inside A's prolog after "push rbp": only that push is undone.
  SetStack(0, kStack + 96);       // rbp
  SetStack(8, kBase + 0x1250);    // return into B
  SetStack(96, 0);
  SetStack(104, 0);
  const StackWalk walk = Walk(kBase + 0x1101, 0x200);
  EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1101, kBase + 0x1250}));
}

TEST_F(StackWalkerTest, TakesTheReturnAddressOffTheTopInALeafOrOutsideEveryModule) {
  image_bytes_[0x200 + 0x14B] = 0xE8;  // a call before 0x1150
  ASSERT_TRUE(Reparse());
  for (uint64_t crash : {kBase + 0x1010, uint64_t{0}}) {
    SCOPED_TRACE(crash);
    SetStack(0, kBase + 0x1150);  // into A, whose frame follows
    SetStack(8 + 56, 0);
    const StackWalk walk = Walk(crash, 0x200);
    EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{crash, kBase + 0x1150}));
    EXPECT_EQ(walk.end, "end of the stack");
  }
}

TEST_F(StackWalkerTest, EndsWithAReasonWhereTheDumpOrTheFolderHasNoMore) {
  struct Case {
    const char* name;
    uint64_t rip;
    size_t stack_bytes;
    const char* end;
    size_t frames;
  };
  SetStack(56, kBase + 0x1250);
  SetStack(48, kStack + 96);
  SetStack(104, 0x7FF800001000);  // B returns into a module without unwind tables
  const Case cases[] = {
      {"stack cut short", kBase + 0x1110, 48, "stack not in the dump", 1},
      {"module without tables", kBase + 0x1110, 0x200,
       "no unwind tables for C:\\windows\\system32\\ntdll.dll, and no return address above "
       "it into a module with tables",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StackWalk walk = Walk(c.rip, c.stack_bytes);
    EXPECT_EQ(walk.end, c.end);
    EXPECT_EQ(walk.frames.size(), c.frames);
  }
}

TEST_F(StackWalkerTest, ScansPastAModuleWithoutTablesForTheNextReturnAddress) {
  // A calls into ntdll (no tables), which calls back into B: above ntdll's frames the stack
  // holds a value into B that follows no call (skipped), then A's return address after its
  // call at 0x1140 ("call rel32").
  // The section starts at file offset 0x200.
  for (int i = 0; i < 5; ++i) image_bytes_[0x200 + 0x140 + i] = i == 0 ? 0xE8 : 0;
  ASSERT_TRUE(Reparse());
  SetStack(0, 0x7FF800001234);    // the crash frame is a leaf in ntdll... of no use
  SetStack(8, 0x7FF800005678);    // ntdll's own return address: no tables
  SetStack(24, kBase + 0x1210);   // into B, after no call
  SetStack(40, kBase + 0x1145);   // into A, after the call
  SetStack(40 + 8 + 56, 0);       // A returns nowhere
  const StackWalk walk = Walk(0x7FF800001000, 0x200);
  EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{0x7FF800001000, kBase + 0x1145}));
  ASSERT_EQ(walk.frames.size(), 2u);
  EXPECT_FALSE(walk.frames[0].scanned);
  EXPECT_TRUE(walk.frames[1].scanned);
  EXPECT_EQ(walk.frames[1].sp, kStack + 48);
  EXPECT_EQ(walk.end, "end of the stack");
}

TEST_F(StackWalkerTest, ScansAboveALeafThatPushedRegisters) {
  // A stack probe (a leaf) saved two registers before it faulted: its return address, into A
  // after a call, is the third value on the stack.
  image_bytes_[0x200 + 0x140] = 0xE8;
  ASSERT_TRUE(Reparse());
  SetStack(0, 0x1000);             // saved registers
  SetStack(8, kBase + 0x1210);     // into B, after no call
  SetStack(16, kBase + 0x1145);
  SetStack(24 + 56, 0);            // A returns nowhere
  const StackWalk walk = Walk(kBase + 0x1010, 0x200);
  EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1010, kBase + 0x1145}));
  ASSERT_EQ(walk.frames.size(), 2u);
  EXPECT_TRUE(walk.frames[1].scanned);
  EXPECT_EQ(walk.end, "end of the stack");
}

// A frame pointer set at an offset into the frame ("lea rbp, [rsp + 16 * n]"): the frame's
// stack pointer is the frame register less the offset. B's unwind information is given each
// offset, and A's saved rbp (B's frame pointer) moves up with it.
TEST_F(StackWalkerTest, SubtractsTheFrameRegistersOffset) {
  for (uint8_t scaled : {0, 3, 15}) {
    SCOPED_TRACE(static_cast<int>(scaled));
    image_bytes_[0x200 + 0x423] = static_cast<uint8_t>(0x05 | scaled << 4);
    ASSERT_TRUE(Reparse());
    stack_.assign(0x200, 0);
    SetStack(48, kStack + 112 + 16 * scaled);  // A: rbp
    SetStack(56, kBase + 0x1250);              // A returns into B
    SetStack(112, 0);                          // B: rbp
    SetStack(120, kBase + 0x1310);             // B returns into C
    SetStack(128 + 0x100, 0);                  // C returns nowhere
    const StackWalk walk = Walk(kBase + 0x1110, 0x200);
    EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1110, kBase + 0x1250, kBase + 0x1310}));
    EXPECT_EQ(walk.end, "end of the stack");
  }
}

// Every form of call a scan takes a value for a return address after, the longest (a call
// through memory with a SIB byte and a 4-byte displacement) included, and jumps and pushes
// through the same opcode, which it does not.
TEST_F(StackWalkerTest, ScanRecognisesEachFormOfCallInstruction) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // the instruction ending just before the value
    bool call;
  };
  const Case cases[] = {
      {"call rel32", {0xE8, 0x10, 0x20, 0x30, 0x40}, true},
      {"call rax", {0xFF, 0xD0}, true},
      {"call [rax+8]", {0xFF, 0x50, 0x08}, true},
      {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, true},
      {"call [rip+disp32]", {0xFF, 0x15, 0x10, 0x00, 0x00, 0x00}, true},
      {"call [rax+disp32]", {0xFF, 0x90, 0x10, 0x01, 0x00, 0x00}, true},
      {"call [rsp+disp32]", {0xFF, 0x94, 0x24, 0x10, 0x01, 0x00, 0x00}, true},
      {"call [rax*8+disp32]", {0xFF, 0x14, 0xC5, 0x10, 0x01, 0x00, 0x00}, true},
      {"jmp rax", {0xFF, 0xE0}, false},
      {"push [rax]", {0xFF, 0x30}, false},
      {"jmp [rsp+disp32]", {0xFF, 0xA4, 0x24, 0x10, 0x01, 0x00, 0x00}, false},
  };
  const std::vector<uint8_t> clean = image_bytes_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_bytes_ = clean;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      image_bytes_[0x200 + 0x145 - c.bytes.size() + i] = c.bytes[i];
    }
    ASSERT_TRUE(Reparse());
    stack_.assign(0x200, 0);
    SetStack(0, kBase + 0x1145);  // above ntdll's crash frame: into A, after the instruction
    SetStack(8 + 56, 0);          // A returns nowhere
    const StackWalk walk = Walk(0x7FF800001000, 0x200);
    if (c.call) {
      EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{0x7FF800001000, kBase + 0x1145}));
      EXPECT_EQ(walk.end, "end of the stack");
    } else {
      EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{0x7FF800001000}));
    }
  }
}

// A call that does not return (to abort, say) may be its function's last instruction: the
// return address is then the next function's first byte, and the caller is unwound with the
// entry of the function holding the call, the byte before.
TEST_F(StackWalkerTest, UnwindsACallerByItsCallNotItsReturnAddress) {
  image_bytes_[0x200 + 0x1FB] = 0xE8;  // A's last instruction: a call, returning to B's start
  ASSERT_TRUE(Reparse());
  SetStack(0, kBase + 0x1200);
  SetStack(8, kBase + 0x1250);  // A's locals: B's return address, were B unwound at its start
  SetStack(8 + 56, 0);          // A returns nowhere
  const StackWalk walk = Walk(kBase + 0x1010, 0x200);
  EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1010, kBase + 0x1200}));
  EXPECT_EQ(walk.end, "end of the stack");
}

// A module's range is [base, base + size): its end is outside it, and the walk takes a frame
// there as outside every module (the return address on top) rather than as a frame of a
// module without tables (a scan).
TEST_F(StackWalkerTest, AModulesEndIsOutsideIt) {
  image_bytes_[0x200 + 0x14B] = 0xE8;  // a call before 0x1150
  ASSERT_TRUE(Reparse());
  const uint64_t image_end = kBase + image_.size_of_image();
  const uint64_t ntdll_end = 0x7FF800000000 + 0x10000;
  struct Case {
    uint64_t crash;
    int module;    // the crash frame's
    bool scanned;  // the caller found by scanning (in a module without tables)
  };
  const Case cases[] = {
      {kBase, 0, false},
      {image_end - 1, 0, false},
      {image_end, -1, false},
      {ntdll_end - 1, 1, true},
      {ntdll_end, -1, false},
  };
  SetStack(0, kBase + 0x1150);  // into A, whose frame follows
  SetStack(8 + 56, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crash);
    const StackWalk walk = Walk(c.crash, 0x200);
    EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{c.crash, kBase + 0x1150}));
    ASSERT_EQ(walk.frames.size(), 2u);
    EXPECT_EQ(walk.frames[0].module, c.module);
    EXPECT_EQ(walk.frames[1].scanned, c.scanned);
  }
}

// A frame whose unwinding leaves the stack pointer where it was (or lower) would be unwound the
// same way again and again: the walk ends there. Here B's frame pointer, restored from A's
// frame, points back at A's saved registers.
TEST_F(StackWalkerTest, EndsWhereTheStackPointerDoesNotMoveUp) {
  for (uint64_t frame_pointer : {kStack + 48, kStack + 32}) {
    SCOPED_TRACE(frame_pointer - kStack);
    stack_.assign(0x200, 0);
    SetStack(40, kBase + 0x1250);  // A: rbx
    SetStack(48, frame_pointer);   // A: rbp
    SetStack(56, kBase + 0x1250);  // A returns into B
    const StackWalk walk = Walk(kBase + 0x1110, 0x200);
    EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{kBase + 0x1110, kBase + 0x1250}));
    EXPECT_EQ(walk.end, "the stack pointer did not move up");
  }
}

// A scan looks up to 256 KiB above the stack pointer (a frame of a system library may hold
// large buffers), and no further.
TEST_F(StackWalkerTest, ScansUpTo256KiBAboveTheStackPointer) {
  image_bytes_[0x200 + 0x140] = 0xE8;  // a call before 0x1145
  ASSERT_TRUE(Reparse());
  constexpr uint64_t kLimit = 256 * 1024;
  for (uint64_t at : {uint64_t{1024}, kLimit - 8, kLimit}) {
    SCOPED_TRACE(at);
    stack_.assign(kLimit + 0x100, 0);
    SetStack(at, kBase + 0x1145);  // into A, after the call
    const StackWalk walk = Walk(0x7FF800001000, stack_.size());
    if (at < kLimit) {
      EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{0x7FF800001000, kBase + 0x1145}));
      EXPECT_EQ(walk.end, "end of the stack");
    } else {
      EXPECT_EQ(Pcs(walk), (std::vector<uint64_t>{0x7FF800001000}));
    }
  }
}

}  // namespace
}  // namespace crash_inspect
