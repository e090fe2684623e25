#include "crash_inspect/call_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "crash_inspect/testing/symbols_folder.h"
#include "crash_inspect/testing/synthetic_minidump.h"
#include "crash_inspect/testing/synthetic_pe_image.h"

namespace crash_inspect {
namespace {

constexpr uint64_t kImageBase = 0x140000000;    // the file's preferred base
constexpr uint64_t kLoadBase = 0x7FF640000000;  // where the dumped process had it
constexpr uint64_t kStack = 0x7000;
constexpr uint32_t kTimeStamp = 0x5F000000;

// Stands in for addr2line: records each run's arguments and names every address it is given
// (they follow "-e FILE") by the function whose range holds it, Crash() [0x1100, 0x1200) or
// CallCrash() [0x1200, 0x1300), at the "line" of its rva in hex, as addr2line -a -f prints.
class FakeAddr2line {
 public:
  CommandRunner Runner() {
    return [this](const std::vector<std::string>& arguments, std::string* output) {
      runs.push_back(arguments);
      output->clear();
      for (size_t i = 7; i < arguments.size(); ++i) {
        const uint64_t address = std::strtoull(arguments[i].c_str(), nullptr, 16);
        char text[96];
        std::snprintf(text, sizeof(text), "0x%016llx\n%s\napp.cpp:%llx\n",
                      static_cast<unsigned long long>(address),
                      address - kImageBase < 0x1200 ? "Crash()" : "CallCrash()",
                      static_cast<unsigned long long>(address - kImageBase));
        *output += text;
      }
      return true;
    };
  }

  std::vector<std::vector<std::string>> runs;
};

// A crash in Crash(), called by CallCrash() with "call rel32" at 0x1240; neither function has
// a prolog, so each frame is its return address alone. The thread's stack is in the dump's
// thread list, as the host's dump writer puts it.
class CallStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pe_.image_base = kImageBase;
    pe_.time_stamp = kTimeStamp;
    pe_.content.assign(0x400, 0xCC);
    auto put = [&](uint32_t rva, std::vector<uint8_t> bytes) {
      for (size_t i = 0; i < bytes.size(); ++i)
        pe_.content[rva - kSyntheticSectionRva + i] = bytes[i];
    };
    put(0x1240, {0xE8, 0x00, 0x00, 0x00, 0x00});
    put(0x1300, {0x01, 0, 0, 0});  // unwind information: no codes
    put(0x1310, {0x00, 0x11, 0, 0, 0x00, 0x12, 0, 0, 0x00, 0x13, 0, 0,    // Crash()
                 0x00, 0x12, 0, 0, 0x00, 0x13, 0, 0, 0x00, 0x13, 0, 0});  // CallCrash()
    pe_.function_table = 0x1310;
    pe_.function_count = 2;

    dump_.exception_thread_id = 7;
    dump_.exception_code = 0xC0000005;
    dump_.exception_address = kLoadBase + 0x1110;
    dump_.thread_ids = {7};
    dump_.modules = {{kLoadBase, 0x2000, u"C:\\app\\orvanehub.exe", kTimeStamp}};
    dump_.with_context = true;
    dump_.registers[kRegisterRsp] = kStack;
    dump_.rip = kLoadBase + 0x1110;
    std::vector<uint8_t> stack(16, 0);
    for (int i = 0; i < 8; ++i) stack[i] = static_cast<uint8_t>((kLoadBase + 0x1245) >> (8 * i));
    dump_.thread_stacks = {{kStack, stack}};
  }

  std::string Describe() {
    const std::vector<uint8_t> bytes = BuildMinidump(dump_);
    Minidump dump;
    std::string error;
    EXPECT_TRUE(ParseMinidump(bytes.data(), bytes.size(), &dump, &error)) << error;
    return DescribeCallStack(dump, folder_.path(), "addr2line", addr2line_.Runner());
  }

  SyntheticPeImage pe_;
  SyntheticMinidump dump_;
  SymbolsFolder folder_;
  FakeAddr2line addr2line_;
};

// A caller is named at its call (the byte before the return address: the return address may
// be the next line, or the next function), from NAME.debug when the folder has it (the shipped
// file is stripped), else from NAME itself.
TEST_F(CallStackTest, NamesEachCallerAtItsCallFromTheDebugFile) {
  ASSERT_TRUE(folder_.Write("orvanehub.exe", BuildPeImage(pe_)));
  for (bool with_debug_file : {false, true}) {
    SCOPED_TRACE(with_debug_file ? "with orvanehub.exe.debug" : "without a debug file");
    if (with_debug_file) {
      ASSERT_TRUE(folder_.Write("orvanehub.exe.debug", {0x7F, 'E', 'L', 'F'}));
    }
    addr2line_.runs.clear();
    EXPECT_EQ(Describe(),
              "symbols: " + folder_.path() +
                  "\n"
                  "  orvanehub.exe: matches\n"
                  "call stack of thread 7:\n"
                  "  #0 0x00007FF640001110 orvanehub.exe + 0x1110 Crash() app.cpp:1110\n"
                  "  #1 0x00007FF640001245 orvanehub.exe + 0x1245 CallCrash() app.cpp:1244\n"
                  "walk ended: end of the stack\n");
    const std::string file =
        folder_.path() + (with_debug_file ? "/orvanehub.exe.debug" : "/orvanehub.exe");
    EXPECT_EQ(addr2line_.runs,
              (std::vector<std::vector<std::string>>{{"addr2line", "-a", "-f", "-C", "-i", "-e",
                                                      file, "0x140001110", "0x140001244"}}));
  }
}

// A file of the module's name but of another build (its link time stamp or its image size not
// the dump's) is said and not used: its tables and names would be another program's.
TEST_F(CallStackTest, UsesNoFileOfAnotherBuild) {
  struct Case {
    const char* name;
    uint32_t time_stamp;
    size_t content_size;
    const char* line;
  };
  const Case cases[] = {
      {"time stamp", kTimeStamp + 1, 0x400,
       "  orvanehub.exe: not used: another build (image size 0x00002000, time stamp 0x5F000001 "
       "in the folder; 0x00002000, 0x5F000000 in the dump)\n"},
      {"image size", kTimeStamp, 0x1400,
       "  orvanehub.exe: not used: another build (image size 0x00003000, time stamp 0x5F000000 "
       "in the folder; 0x00002000, 0x5F000000 in the dump)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticPeImage other = pe_;
    other.time_stamp = c.time_stamp;
    other.content.resize(c.content_size, 0xCC);
    ASSERT_TRUE(folder_.Write("orvanehub.exe", BuildPeImage(other)));
    addr2line_.runs.clear();
    EXPECT_EQ(Describe(),
              "symbols: " + folder_.path() + "\n" + c.line +
                  "call stack of thread 7:\n"
                  "  #0 0x00007FF640001110 orvanehub.exe + 0x1110\n"
                  "walk ended: no unwind tables for C:\\app\\orvanehub.exe, and no return address "
                  "above it into a module with tables\n");
    EXPECT_TRUE(addr2line_.runs.empty());
  }
}

}  // namespace
}  // namespace crash_inspect
