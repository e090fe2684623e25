// The extended-length form of paths and the strict mode that makes Wine refuse what Windows
// refuses.
#include "platform/long_path_win.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/app_data_dir.h"
#include "platform/text_conversion.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

TEST(LongPathWinTest, ExtendedLengthPathIsTheFullPathWindowsWouldOpen) {
  const struct {
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {u"C:/Users/a/AppData/Local/x", u"\\\\?\\C:\\Users\\a\\AppData\\Local\\x"},
      {u"C:\\a\\b\\..\\c\\.\\d", u"\\\\?\\C:\\a\\c\\d"},
      // Windows drops the trailing spaces and dots of the last name in the plain form only.
      {u"C:\\a\\name . .", u"\\\\?\\C:\\a\\name"},
      {u"\\\\server\\share/dir\\file", u"\\\\?\\UNC\\server\\share\\dir\\file"},
      {u"\\\\?\\C:\\kept as it is. ", u"\\\\?\\C:\\kept as it is. "},
      {u"\\\\.\\pipe\\name", u"\\\\.\\pipe\\name"},
      {u"", u""},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(NativeToUtf8(test_case.path));
    EXPECT_EQ(NativeToUtf8(ExtendedLengthPath(test_case.path)), NativeToUtf8(test_case.expected));
  }
}

// cmake/wine/wine-run turns it on for every program of the build it runs, every test included.
TEST(LongPathWinTest, StrictModeIsOnInEveryWindowsTest) { EXPECT_TRUE(StrictWin32PathsEnabled()); }

TEST(LongPathWinTest, StrictModeRefusesWhatWindowsRefuses) {
  const std::u16string plain = u"C:\\" + std::u16string(MAX_PATH - 4, u'x');  // 259 characters
  EXPECT_TRUE(StrictWin32PathCheck(plain, MAX_PATH, ERROR_PATH_NOT_FOUND));
  ::SetLastError(0);
  EXPECT_FALSE(StrictWin32PathCheck(plain + u"x", MAX_PATH, ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(StrictWin32PathCheck(u"\\\\?\\" + plain + u"x", MAX_PATH, ERROR_PATH_NOT_FOUND));
}

// Folders made for an app name far past the plain form's 248 characters for a new folder.
TEST(LongPathWinTest, AppDataFolderOfAnyLengthIsCreated) {
  const std::string root = cairn::testing::MakeUniqueTemporaryDirectory("long-path-").string();
  SetLocalAppDataFolderForTesting(root);
  const std::string level(120, 'd');
  std::string error;
  const std::string folder = AppDataDir((level + "/" + level + "/" + level).c_str(), true, &error);
  SetLocalAppDataFolderForTesting("");
  EXPECT_EQ(error, "");
  ASSERT_GT(folder.size(), 3 * level.size());
  const DWORD attributes = LongPathGetFileAttributes(Utf8ToNative(folder));
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace cairn
