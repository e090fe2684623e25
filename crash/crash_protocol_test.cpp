/*
 * Checks the two sets of rules in crash_protocol.h without starting a process: the command line
 * must survive a round trip and be refused in every listed malformed shape, and the time budget
 * must notice each broken part. The cases sit in tables, and a trace or message names the one that
 * failed.
 */
#include "crash/crash_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

CrashHandlerArguments Arguments(uint32_t process_id, uint64_t section) {
  CrashHandlerArguments arguments;
  arguments.protocol_version = kCrashProtocolVersion;
  arguments.host_process_id = process_id;
  arguments.section_handle = section;
  return arguments;
}

TEST(CrashProtocolTest, CommandLineCarriesEveryFieldThere_AndBack) {
  const CrashHandlerArguments cases[] = {
      Arguments(1, 1),
      Arguments(4242, 0x2F4),
      Arguments(UINT32_MAX, UINT64_MAX),  // the largest of each field
  };
  // One path with a space, which the quotes must protect, and the shortest program name the parser
  // takes.
  const std::wstring programs[] = {L"C:\\Program Files\\Orvane\\orvanehub-crash-handler.exe",
                                   L"x"};
  for (const std::wstring& program : programs) {
    for (const CrashHandlerArguments& sent : cases) {
      const std::wstring line = BuildCommandLine(program, sent);
      // Copying each wide character into a char loses nothing here, because these lines hold ASCII
      // only.
      SCOPED_TRACE(std::string(line.begin(), line.end()));
      CrashHandlerArguments read;
      ASSERT_TRUE(ParseCommandLine(line, &read));
      EXPECT_EQ(read.protocol_version, sent.protocol_version);
      EXPECT_EQ(read.host_process_id, sent.host_process_id);
      EXPECT_EQ(read.section_handle, sent.section_handle);
    }
  }
  // Pins the literal text. The round trip alone would still pass if the writer and the parser
  // changed their format together.
  EXPECT_EQ(BuildCommandLine(L"C:\\b\\h.exe", Arguments(12, 345)),
            L"\"C:\\b\\h.exe\" " + std::to_wstring(kCrashProtocolVersion) + L" 12 345");
}

TEST(CrashProtocolTest, CommandLineOfAnyOtherShapeIsRefused) {
  const std::wstring v = std::to_wstring(kCrashProtocolVersion);
  // Most lines differ in one place from an accepted one with process id 12 and section 345, so a
  // refusal points at that place; 0x159, for instance, is 345 in hexadecimal. The two numbers out
  // of range are one above UINT32_MAX and UINT64_MAX, which the round trip accepts, so the tests
  // hold both sides of each limit.
  const struct {
    const char* kind;
    std::wstring line;
  } cases[] = {
      {"empty", L""},
      {"program only", L"\"h.exe\""},
      {"program unquoted", L"h.exe " + v + L" 12 345"},
      {"program quote not closed", L"\"h.exe " + v + L" 12 345"},
      {"program empty", L"\"\" " + v + L" 12 345"},
      {"a field missing", L"\"h.exe\" " + v + L" 12"},
      {"a field extra", L"\"h.exe\" " + v + L" 12 345 6"},
      {"two spaces", L"\"h.exe\" " + v + L"  12 345"},
      {"a trailing space", L"\"h.exe\" " + v + L" 12 345 "},
      {"no space after the program", L"\"h.exe\"" + v + L" 12 345"},
      {"a tab", L"\"h.exe\" " + v + L"\t12 345"},
      {"another protocol version", L"\"h.exe\" " + std::to_wstring(kCrashProtocolVersion + 1) +
                                       L" 12 345"},
      {"version 0", L"\"h.exe\" 0 12 345"},
      {"process id 0", L"\"h.exe\" " + v + L" 0 345"},
      {"section 0", L"\"h.exe\" " + v + L" 12 0"},
      {"a sign", L"\"h.exe\" " + v + L" +12 345"},
      {"a negative number", L"\"h.exe\" " + v + L" -12 345"},
      {"a leading zero", L"\"h.exe\" " + v + L" 012 345"},
      {"hexadecimal", L"\"h.exe\" " + v + L" 12 0x159"},
      {"a letter after the digits", L"\"h.exe\" " + v + L" 12 345a"},
      {"a process id past 32 bits", L"\"h.exe\" " + v + L" 4294967296 345"},
      {"a section past 64 bits", L"\"h.exe\" " + v + L" 12 18446744073709551616"},
      {"a non-ASCII digit", L"\"h.exe\" " + v + L" 1\u0662 345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Filled with 7, which is neither the fields' default nor a value in the table, so a write by
    // a refused line shows up.
    CrashHandlerArguments read = Arguments(7, 7);
    EXPECT_FALSE(ParseCommandLine(c.line, &read));
    EXPECT_EQ(read.host_process_id, 7u) << "changed by a refused line";
    EXPECT_EQ(read.section_handle, 7u) << "changed by a refused line";
  }
}

TEST(CrashProtocolTest, TimeBudgetHoldsAndEveryBrokenBudgetIsCaught) {
  EXPECT_TRUE(kCrashTimeBudget.Holds());
  EXPECT_LE(kCrashTimeLimitMs, 10000u) << "docs/support.md promises ten seconds";
  // Each case breaks one rule of the shipped budget.
  struct Case {
    const char* broken;
    CrashTimeBudget budget;
  };
  // Copies the shipped budget and replaces one member through a pointer to member, leaving the
  // other five as shipped.
  auto with = [](uint32_t CrashTimeBudget::*part, uint32_t value) {
    CrashTimeBudget budget = kCrashTimeBudget;
    budget.*part = value;
    return budget;
  };
  // With the shipped numbers each case fails a single condition of Holds. A dump_ms of 9000 gives
  // 9000 + 2000 = 11000, past the host's wait of 9000; the + 1 cases miss their limit by one
  // millisecond. The two zero cases keep every sum within bounds, so only the checks for more than
  // 0 catch them.
  const Case cases[] = {
      {"the handler ends the host after the host gave up on it",
       with(&CrashTimeBudget::dump_ms, kCrashTimeBudget.host_waits_for_handler_ms)},
      {"no time to end the host after the dump", with(&CrashTimeBudget::handler_ends_host_ms, 0)},
      {"no time for the dump", with(&CrashTimeBudget::dump_ms, 0)},
      {"the host waits for its handler past its own end",
       with(&CrashTimeBudget::host_waits_for_handler_ms, kCrashTimeBudget.host_ends_itself_ms + 1)},
      {"the fallback's line takes longer than the host lives",
       with(&CrashTimeBudget::fallback_log_line_ms, kCrashTimeBudget.host_ends_itself_ms + 1)},
      {"the host ends itself past the promise",
       with(&CrashTimeBudget::host_ends_itself_ms, kCrashTimeBudget.crash_limit_ms + 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.budget.Holds()) << c.broken;
  }
}

}  // namespace
