// The real local application data folder of the Windows build.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/app_data_dir.h"

namespace cairn {
namespace {

TEST(AppDataDirWinTest, UsesTheLocalAppDataKnownFolder) {
  std::string error;
  const std::string path = AppDataDir("cairn-probe", false, &error);
  EXPECT_EQ(error, "");
  const std::string suffix = "/cairn-probe";
  ASSERT_GT(path.size(), suffix.size());
  EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
  const std::string folder = path.substr(0, path.size() - suffix.size());
  EXPECT_NE(folder.back(), '\\');
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.find('\\'), std::string::npos) << "the folder keeps Windows separators";
}

// The folder is asked of the shell once a run: every later answer is that same folder.
TEST(AppDataDirWinTest, EveryAnswerIsTheShellsFolder) {
  PWSTR known = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
  char utf8[MAX_PATH * 4] = {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, known, -1, utf8, sizeof(utf8), nullptr, nullptr);
  CoTaskMemFree(known);
  ASSERT_GT(length, 1);
  for (int ask = 1; ask <= 3; ++ask) {
    SCOPED_TRACE(ask);
    std::string error;
    EXPECT_EQ(AppDataDir("cairn-probe", false, &error), std::string(utf8) + "/cairn-probe");
    EXPECT_EQ(error, "");
  }
}

}  // namespace
}  // namespace cairn
