#include "crash_inspect/minidump_reader.h"

#include <gtest/gtest.h>

#include "crash_inspect/testing/synthetic_minidump.h"

namespace crash_inspect {
namespace {

// Where BuildMinidump puts things in the sample: the header, three directory entries (type,
// size, offset), then the exception stream, the thread list, the module list and the names.
constexpr size_t kDirectory = 32;
constexpr size_t kExceptionStream = kDirectory + 3 * 12;
constexpr size_t kThreadList = kExceptionStream + 168;
constexpr size_t kModuleList = kThreadList + 4 + 3 * 48;
constexpr size_t kFirstModuleName = kModuleList + 4 + 20;  // the first module's name offset
constexpr size_t kNames = kModuleList + 4 + 2 * 108;       // the first name's length field

void Set32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool Parse(const std::vector<uint8_t>& bytes, Minidump* dump, std::string* error) {
  return ParseMinidump(bytes.data(), bytes.size(), dump, error);
}

TEST(MinidumpReaderTest, ReadsTheCrashThreadsAndModules) {
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(SampleCrash()), &dump, &error)) << error;
  ASSERT_TRUE(dump.has_exception);
  EXPECT_EQ(dump.exception.thread_id, 0x2C4u);
  EXPECT_EQ(dump.exception.code, 0xC0000005u);
  EXPECT_EQ(dump.exception.flags, 1u);
  EXPECT_EQ(dump.exception.address, 0x00007FF812345678u);
  EXPECT_EQ(dump.thread_ids, (std::vector<uint32_t>{0x120, 0x2C4, 0x3A8}));
  ASSERT_EQ(dump.modules.size(), 2u);
  EXPECT_EQ(dump.modules[0].base, 0x0000000140000000u);
  EXPECT_EQ(dump.modules[0].size, 0x00200000u);
  EXPECT_EQ(dump.modules[0].name, "C:\\app\\orvanehub.exe");
  EXPECT_EQ(dump.modules[1].name, "C:\\app\\flutter_windows.dll");

  EXPECT_EQ(DescribeMinidump(dump),
            "exception code: 0xC0000005 EXCEPTION_ACCESS_VIOLATION\n"
            "exception address: 0x00007FF812345678\n"
            "module: C:\\app\\flutter_windows.dll + 0x45678\n"
            "crashing thread: 708 (in the thread list)\n"
            "threads: 288 708 936\n"
            "modules:\n"
            "  0x0000000140000000 0x00200000 C:\\app\\orvanehub.exe\n"
            "  0x00007FF812300000 0x00080000 C:\\app\\flutter_windows.dll\n");
}

TEST(MinidumpReaderTest, FindsTheModuleByAddressRange) {
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(SampleCrash()), &dump, &error)) << error;
  EXPECT_EQ(FindModule(dump, 0x0000000140000000), &dump.modules[0]);
  EXPECT_EQ(FindModule(dump, 0x00000001401FFFFF), &dump.modules[0]);
  EXPECT_EQ(FindModule(dump, 0x0000000140200000), nullptr);  // one past the end
  EXPECT_EQ(FindModule(dump, 0x00007FF8122FFFFF), nullptr);
  EXPECT_EQ(FindModule(dump, 0), nullptr);
}

TEST(MinidumpReaderTest, DescribesACrashOutsideModulesAndThreadList) {
  SyntheticMinidump content = SampleCrash();
  content.exception_code = 0x40000015;
  content.exception_address = 0x10;
  content.exception_thread_id = 77;
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(content), &dump, &error)) << error;
  const std::string text = DescribeMinidump(dump);
  EXPECT_NE(text.find("exception code: 0x40000015 STATUS_FATAL_APP_EXIT (abort)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("module: none\ncrashing thread: 77 (not in the thread list)\n"),
            std::string::npos)
      << text;
}

TEST(MinidumpReaderTest, ADumpWithoutExceptionSaysSo) {
  SyntheticMinidump content = SampleCrash();
  content.with_exception = false;
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(content), &dump, &error)) << error;
  EXPECT_FALSE(dump.has_exception);
  EXPECT_EQ(dump.thread_ids.size(), 3u);
  EXPECT_EQ(DescribeMinidump(dump).rfind("exception: none", 0), 0u);
}

TEST(MinidumpReaderTest, ConvertsModuleNamesFromUtf16) {
  SyntheticMinidump content = SampleCrash();
  // An e with acute accent, a pair for U+1F600, and a lone low surrogate.
  content.modules[0].name = u"C:\\\u00E9\U0001F600\xDC00.dll";
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(content), &dump, &error)) << error;
  EXPECT_EQ(dump.modules[0].name, "C:\\\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD.dll");
}

// Each boundary of the UTF-8 lengths and of the surrogate ranges, alone in a module name.
TEST(MinidumpReaderTest, ConvertsEveryUtf16BoundaryToUtf8) {
  const struct {
    std::u16string name;
    const char* utf8;
  } cases[] = {
      {u"\u007F", "\x7F"},
      {u"\u0080", "\xC2\x80"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\uD7FF", "\xED\x9F\xBF"},
      {u"\uE000", "\xEE\x80\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"},  // U+10000
      {u"\xDBFF\xDC00", "\xF4\x8F\xB0\x80"},  // U+10FC00
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {u"\xD800\xDBFF\xDFFF", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},  // high, then a pair
      {u"\xDBFF", "\xEF\xBF\xBD"},                        // a lone high surrogate at the end
      {u"\xDBFFx", "\xEF\xBF\xBDx"},                      // one before a letter
      {u"\xDFFF", "\xEF\xBF\xBD"},                        // a lone low surrogate
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.utf8);
    SyntheticMinidump content = SampleCrash();
    content.modules[0].name = test_case.name;
    Minidump dump;
    std::string error;
    ASSERT_TRUE(Parse(BuildMinidump(content), &dump, &error)) << error;
    EXPECT_EQ(dump.modules[0].name, test_case.utf8);
  }
}

// A stream type listed twice: the first stream counts and the second is never read. Here the
// module list's entry is made a second thread list, whose bytes would read as two threads.
TEST(MinidumpReaderTest, SecondStreamOfATypeIsIgnored) {
  std::vector<uint8_t> bytes = BuildMinidump(SampleCrash());
  Set32(&bytes, kDirectory + 2 * 12, 3);  // the third entry's type: thread list
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(bytes, &dump, &error)) << error;
  EXPECT_EQ(dump.thread_ids, SampleCrash().thread_ids);
  EXPECT_FALSE(dump.has_module_list);
  EXPECT_TRUE(dump.modules.empty());
}

// A dump names each module's build by its image's link time stamp, which the module entry holds
// after its checksum (the symbols folder's file must carry the same one).
TEST(MinidumpReaderTest, ReadsEachModulesTimeStampApartFromItsChecksum) {
  SyntheticMinidump content = SampleCrash();
  content.modules[0].time_stamp = 0x5F0012AB;
  content.modules[0].checksum = 0x0021F00D;
  content.modules[1].time_stamp = 0x60000001;
  content.modules[1].checksum = 0x00080077;
  Minidump dump;
  std::string error;
  ASSERT_TRUE(Parse(BuildMinidump(content), &dump, &error)) << error;
  ASSERT_EQ(dump.modules.size(), 2u);
  EXPECT_EQ(dump.modules[0].time_stamp, 0x5F0012ABu);
  EXPECT_EQ(dump.modules[1].time_stamp, 0x60000001u);
}

// The threads' stacks are in the thread list (the memory list holds other ranges, if any): each
// is the dumped process's memory; one that lies outside the file is left out, the others kept.
TEST(MinidumpReaderTest, ReadsTheThreadListsStacksAsMemory) {
  SyntheticMinidump content = SampleCrash();
  content.thread_stacks = {
      {0x7000, {0x11, 0, 0, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0x80}},
      {0x9000, {0x33, 0x33, 0, 0, 0, 0, 0, 0}},
  };
  constexpr size_t kFirstStackOffset = kThreadList + 4 + 36;
  for (bool first_outside : {false, true}) {
    SCOPED_TRACE(first_outside ? "the first stack outside the file" : "both stacks in the file");
    std::vector<uint8_t> bytes = BuildMinidump(content);
    if (first_outside) Set32(&bytes, kFirstStackOffset, 0xFFFFFF00);
    Minidump dump;
    std::string error;
    ASSERT_TRUE(Parse(bytes, &dump, &error)) << error;
    uint64_t value = 0;
    EXPECT_EQ(ReadMemory64(dump, 0x7000, &value), !first_outside);
    EXPECT_EQ(ReadMemory64(dump, 0x7008, &value), !first_outside);
    if (!first_outside) {
      EXPECT_EQ(value, 0x8000000000000022u);
    }
    EXPECT_FALSE(ReadMemory64(dump, 0x7010, &value));  // past the stack's end
    ASSERT_TRUE(ReadMemory64(dump, 0x9000, &value));
    EXPECT_EQ(value, 0x3333u);
    EXPECT_FALSE(ReadMemory64(dump, 0x9004, &value));  // cut by the stack's end
  }
}

// An x64 context is at least 0x100 bytes (the registers up to rip); a shorter one, as the dump
// states its size, is taken as none rather than read past what it holds.
TEST(MinidumpReaderTest, TakesAContextShorterThanX64sAsNone) {
  SyntheticMinidump content = SampleCrash();
  content.with_context = true;
  content.registers[kRegisterRsp] = 0x7000;
  content.rip = 0x00007FF812345678;
  constexpr size_t kContextSize = kExceptionStream + 160;
  const struct {
    uint32_t size;
    bool present;
  } cases[] = {{0x4D0, true}, {0x100, true}, {0xFF, false}, {0xF8, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> bytes = BuildMinidump(content);
    Set32(&bytes, kContextSize, c.size);
    Minidump dump;
    std::string error;
    ASSERT_TRUE(Parse(bytes, &dump, &error)) << error;
    EXPECT_EQ(dump.exception.context.present, c.present);
    if (c.present) {
      EXPECT_EQ(dump.exception.context.rip, 0x00007FF812345678u);
      EXPECT_EQ(dump.exception.context.registers[kRegisterRsp], 0x7000u);
    }
  }
}

TEST(MinidumpReaderTest, RefusesMalformedFilesSayingWhy) {
  struct Case {
    const char* what;
    size_t offset;  // where the sample is changed
    uint32_t value;
    const char* error;
  };
  const Case cases[] = {
      {"signature", 0, 0x504D444E, "not a minidump (no MDMP header)"},
      {"directory offset", 12, 0xFFFFFFF0, "the stream directory lies outside the file"},
      {"stream count", 8, 0x40000000, "the stream directory lies outside the file"},
      {"exception stream offset", kDirectory + 8, 0xFFFFFF00, "stream 6 lies outside the file"},
      {"exception stream size", kDirectory + 4, 100, "the exception stream is cut short"},
      {"thread list size", kDirectory + 12 + 4, 0xFFFFFFFF, "stream 3 lies outside the file"},
      {"thread count", kThreadList, 0x10000000, "the thread list is cut short"},
      {"thread count by one", kThreadList, 4, "the thread list is cut short"},
      {"module count", kModuleList, 0xFFFFFFFF, "the module list is cut short"},
      {"module name offset", kFirstModuleName, 0xFFFFFFFE, "a module name lies outside the file"},
      {"module name length", kNames, 0x7FFFFFF0, "a module name lies outside the file"},
      {"odd module name length", kNames, 3, "a module name lies outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = BuildMinidump(SampleCrash());
    Set32(&bytes, c.offset, c.value);
    Minidump dump;
    std::string error;
    EXPECT_FALSE(Parse(bytes, &dump, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(MinidumpReaderTest, EveryCutOfTheFileIsReadSafely) {
  const std::vector<uint8_t> bytes = BuildMinidump(SampleCrash());
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    // A copy of exactly `size` bytes, so a read past its end is caught by the sanitizers.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
    Minidump dump;
    std::string error;
    // Only the last name's terminator may be missing.
    EXPECT_EQ(ParseMinidump(cut.data(), cut.size(), &dump, &error), size >= bytes.size() - 2);
  }
}

}  // namespace
}  // namespace crash_inspect
