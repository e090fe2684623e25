#include "restart_registration.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(ArgumentsOfCommandLineTest, KeepsWhatFollowsTheProgramPathUnchanged) {
  struct Case {
    const wchar_t* command_line;
    const wchar_t* arguments;
  };
  const Case cases[] = {
      {L"orvanehub.exe", L""},
      {L"orvanehub.exe ", L""},
      {L"orvanehub.exe a", L"a"},
      {L"C:\\Orvane\\orvanehub.exe \t a \"b c\" \"\"", L"a \"b c\" \"\""},
      // A quoted path ends at the next quotation mark, spaces and all.
      {L"\"C:\\Program Files\\Orvane\\orvanehub.exe\" --x \"y z\"", L"--x \"y z\""},
      {L"\"C:\\Orvane\\orvanehub.exe\"", L""},
      // The path ends at the quotation mark even when an argument follows without a blank.
      {L"\"C:\\Orvane\\orvanehub.exe\"a b", L"a b"},
      // An unclosed quotation mark: the whole line is the path.
      {L"\"C:\\Orvane\\orvanehub.exe a", L""},
      {L"", L""},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(test_case.command_line)));
    EXPECT_EQ(ArgumentsOfCommandLine(test_case.command_line), test_case.arguments);
  }
  EXPECT_EQ(ArgumentsOfCommandLine(nullptr), L"");
}

}  // namespace
