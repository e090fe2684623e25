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

TEST(PeImageTest, RefusesWhatIsNoX64Image) {
  SyntheticPeImage pe;
  pe.content.assign(16, 0);
  std::vector<uint8_t> bytes = BuildPeImage(pe);
  PeImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(bytes, &error)) << error;
  EXPECT_EQ(image.time_stamp(), 0x5F000000u);
  EXPECT_EQ(image.size_of_image(), 0x2000u);
  EXPECT_EQ(image.image_base(), 0x140000000u);

  std::vector<uint8_t> i386 = bytes;
  i386[0x44] = 0x4C;
  i386[0x45] = 0x01;
  EXPECT_FALSE(image.Parse(i386, &error));
  EXPECT_EQ(error, "not a 64-bit x64 image");
  EXPECT_FALSE(image.Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x60), &error));
  EXPECT_FALSE(image.Parse({'M', 'Z'}, &error));
  EXPECT_EQ(error, "not a Windows executable or library (no PE header)");
}

}  // namespace
}  // namespace crash_inspect
