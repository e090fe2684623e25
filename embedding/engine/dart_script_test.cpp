/*
 * Tests ParseScript on whole scripts held in string literals, with no file read. They cover good
 * commands with their operands and line numbers, crash kinds in both forms, bad lines with their
 * exact error text, a file path and empty text. In the loops SCOPED_TRACE names the failing case,
 * and ASSERT_EQ on a size comes before the indexing that relies on it.
 */
#include "dart_script.h"

#include <gtest/gtest.h>

namespace orvane_engine {
namespace {

using Kind = ScriptCommand::Kind;

TEST(DartScriptTest, ParsesEveryCommandWithItsLine) {
  const ParsedScript script = ParseScript(
      "\xEF\xBB\xBF# a comment\r\n"
      "\n"
      "send orvane.test/echo 07026162\r\n"
      "  send\tempty.channel   -  \n"
      "   # indented comment\n"
      "args\n"
      "sleep 25\n"
      "close",
      "main.script");
  EXPECT_TRUE(script.errors.empty());
  ASSERT_EQ(script.commands.size(), 5u);
  EXPECT_EQ(script.commands[0].kind, Kind::kSend);
  EXPECT_EQ(script.commands[0].line, 3);
  EXPECT_EQ(script.commands[0].channel, "orvane.test/echo");
  EXPECT_EQ(script.commands[0].message, (std::vector<uint8_t>{0x07, 0x02, 0x61, 0x62}));
  EXPECT_EQ(script.commands[1].kind, Kind::kSend);
  EXPECT_EQ(script.commands[1].channel, "empty.channel");
  EXPECT_TRUE(script.commands[1].message.empty());
  EXPECT_EQ(script.commands[2].kind, Kind::kArgs);
  EXPECT_EQ(script.commands[3].kind, Kind::kSleep);
  EXPECT_EQ(script.commands[3].sleep_ms, 25u);
  EXPECT_EQ(script.commands[4].kind, Kind::kClose);
  EXPECT_EQ(script.commands[4].line, 8);
}

// Each kind is parsed twice, as "crash KIND" and "crash KIND thread", and turned back into its
// name, so both lookups are checked against names spelled out here and not taken from the parser's
// table. A new kind needs its own row to be covered.
TEST(DartScriptTest, ParsesEveryCrashKindOnEitherThread) {
  const struct {
    const char* name;
    CrashKind kind;
  } kinds[] = {
      {"access-violation", CrashKind::kAccessViolation},
      {"stack-overflow", CrashKind::kStackOverflow},
      {"illegal-instruction", CrashKind::kIllegalInstruction},
      {"divide-by-zero", CrashKind::kDivideByZero},
      {"abort", CrashKind::kAbort},
      {"throw", CrashKind::kThrow},
      {"noexcept", CrashKind::kNoexcept},
      {"pure-call", CrashKind::kPureCall},
      {"invalid-parameter", CrashKind::kInvalidParameter},
      {"heap-locked", CrashKind::kHeapLocked},
      {"loader-locked", CrashKind::kLoaderLocked},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const ParsedScript script =
        ParseScript(std::string("crash ") + k.name + "\ncrash " + k.name + " thread\n", "s.script");
    EXPECT_TRUE(script.errors.empty());
    ASSERT_EQ(script.commands.size(), 2u);
    for (const ScriptCommand& command : script.commands) {
      EXPECT_EQ(command.kind, Kind::kCrash);
      EXPECT_EQ(command.crash_kind, k.kind);
      EXPECT_STREQ(CrashKindName(command.crash_kind), k.name);
    }
    EXPECT_FALSE(script.commands[0].crash_on_thread);
    EXPECT_TRUE(script.commands[1].crash_on_thread);
  }
}

TEST(DartScriptTest, SkipsBadLinesNamingFileAndLine) {
  // Has to list the kinds in the order of the parser's table, since the whole text is compared.
  const char* kCrashUsage =
      "crash takes a kind (access-violation, stack-overflow, illegal-instruction, "
      "divide-by-zero, abort, throw, noexcept, pure-call, invalid-parameter, heap-locked, "
      "loader-locked) and optionally "
      "\"thread\"; command skipped";
  struct Case {
    const char* line;
    const char* error;  // expected error text after "s.script:2: "
  };
  // 2147483648 is one above the longest sleep, 0g has a wrong digit and 123 an odd count; SEND
  // shows that command names are case-sensitive.
  const Case cases[] = {
      {"jump 3", "unknown command \"jump\"; command skipped"},
      {"SEND a 00", "unknown command \"SEND\"; command skipped"},
      {"send a 0g", "bad hex \"0g\" (an even number of hex digits, or -); command skipped"},
      {"send a 123", "bad hex \"123\" (an even number of hex digits, or -); command skipped"},
      {"send a", "send takes a channel and a message (hex bytes or -); command skipped"},
      {"send a 00 01", "send takes a channel and a message (hex bytes or -); command skipped"},
      {"sleep", "sleep takes a number of milliseconds (0 to 2147483647); command skipped"},
      {"sleep -5", "sleep takes a number of milliseconds (0 to 2147483647); command skipped"},
      {"sleep 2147483648",
       "sleep takes a number of milliseconds (0 to 2147483647); command skipped"},
      {"args 1", "args takes no operands; command skipped"},
      {"close now", "close takes no operands; command skipped"},
      {"crash", kCrashUsage},
      {"crash segfault", kCrashUsage},
      {"crash abort main", kCrashUsage},
      {"crash abort thread now", kCrashUsage},
      {"wait-file", "wait-file takes a file path (without spaces); command skipped"},
      {"wait-file a b", "wait-file takes a file path (without spaces); command skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedScript script =
        ParseScript(std::string("args\n") + c.line + "\nclose\n", "s.script");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0], std::string("s.script:2: ") + c.error);
    // The commands around the bad line survive.
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].kind, Kind::kArgs);
    EXPECT_EQ(script.commands[1].kind, Kind::kClose);
    EXPECT_EQ(script.commands[1].line, 3);
  }
}

// The path is stored as written, backslashes included; parsing does not look for the file.
TEST(DartScriptTest, ParsesWaitFileWithItsPath) {
  const ParsedScript script = ParseScript("wait-file Z:\\tmp\\go\n", "s.script");
  EXPECT_TRUE(script.errors.empty());
  ASSERT_EQ(script.commands.size(), 1u);
  EXPECT_EQ(script.commands[0].kind, Kind::kWaitFile);
  EXPECT_EQ(script.commands[0].path, "Z:\\tmp\\go");
}

// The parsing loop is not entered for empty text, so neither list gets an entry.
TEST(DartScriptTest, EmptyTextHasNoCommands) {
  const ParsedScript script = ParseScript("", "s.script");
  EXPECT_TRUE(script.commands.empty());
  EXPECT_TRUE(script.errors.empty());
}

}  // namespace
}  // namespace orvane_engine
