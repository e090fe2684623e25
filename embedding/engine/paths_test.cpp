/*
 * Checks path joining from a table of cases: plain joins, a folder with a trailing backslash,
 * paths that must come back unchanged, and an empty folder.
 */
#include "paths.h"

#include <gtest/gtest.h>

namespace orvane_engine {
namespace {

// Cuts each wide character to one char, which keeps the text only for ASCII; new cases with other
// characters could compare equal wrongly.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(PathsTest, ResolvesRelativePathsAgainstTheFolder) {
  struct Case {
    std::wstring folder;
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"C:\\app", L"data\\flutter_assets", L"C:\\app\\data\\flutter_assets"},
      {L"C:\\app\\", L"data", L"C:\\app\\data"},
      {L"C:\\app", L"..\\data", L"C:\\app\\..\\data"},
      {L"C:\\app", L"D:\\bundle\\data", L"D:\\bundle\\data"},
      {L"C:\\app", L"d:/bundle", L"d:/bundle"},
      {L"C:\\app", L"\\\\server\\share\\data", L"\\\\server\\share\\data"},
      {L"C:\\app", L"\\rooted", L"\\rooted"},
      {L"C:\\app", L"", L""},
      {L"", L"data", L"data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.folder + L" | " + c.path));
    EXPECT_EQ(Narrow(ResolveAgainst(c.folder, c.path)), Narrow(c.expected));
  }
}

}  // namespace
}  // namespace orvane_engine
