/*
 * Checks AppDataDir and EnsureDirectoryExists against a real file system, away from the user's own
 * data folder. The fixture points the process-wide folder override at a new temporary directory
 * before each test and clears it afterwards, so expected paths can be built from `folder_`. The
 * tests cover refused names, creation level by level, plain joining without creation, and the
 * error texts.
 */
#include "platform/app_data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text_conversion.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

namespace fs = std::filesystem;

// Points the local application data folder at a fresh empty directory for each test.
class AppDataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeUniqueTemporaryDirectory("cairn_app_data_dir_test_");
    folder_ = root_.u8string();
    SetLocalAppDataFolderForTesting(folder_);
  }

  void TearDown() override {
    SetLocalAppDataFolderForTesting("");
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // u8path reads the bytes as UTF-8, whatever the platform's narrow encoding is.
  static bool IsDirectory(const std::string& utf8_path) {
    return fs::is_directory(fs::u8path(utf8_path));
  }

  fs::path root_;
  std::string folder_;  // UTF-8 path of root_.
};

TEST_F(AppDataDirTest, RefusesMissingNamesAndBackslashes) {
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {nullptr, "AppDataDir failed: no app_name provided"},
      {"", "AppDataDir failed: no app_name provided"},
      {"a\\b", "AppDataDir failed: app_name should not contain backward slashes"},
  };
  for (const Case& c : cases) {
    for (bool create : {false, true}) {
      // A null name must not reach std::string, whose constructor requires a real string.
      SCOPED_TRACE(std::string(c.name ? c.name : "(absent)") + (create ? " create" : ""));
      std::string error;
      EXPECT_EQ(AppDataDir(c.name, create, &error), "");
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(AppDataDir(c.name, create), "");  // No error text asked for: still safe.
    }
  }
  EXPECT_FALSE(IsDirectory(folder_ + "/a"));
}

TEST_F(AppDataDirTest, CreatesTheFolderOnceAndFindsItAgain) {
  std::string error = "untouched on success";
  const std::string path = AppDataDir("cairn-heartbeat", true, &error);
  EXPECT_EQ(path, folder_ + "/cairn-heartbeat");
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_EQ(error, "untouched on success");

  std::string second_error;
  // The level now exists, so this goes through the already-exists branch and still succeeds.
  EXPECT_EQ(AppDataDir("cairn-heartbeat", true, &second_error), path);
  EXPECT_EQ(second_error, "");
}

TEST_F(AppDataDirTest, CreatesEachLevelAndIgnoresEmptyPieces) {
  // The accented literals are split after \xA9 because the `e` that follows is a hex digit and
  // would be read as part of the escape.
  struct Case {
    const char* name;
    const char* suffix;  // Expected path below the folder.
  } cases[] = {
      {"a//b/", "/a/b"},
      {"/x/y", "/x/y"},
      {"/", ""},
      {"///", ""},
      {"donn\xC3\xA9"
       "es/\xE6\x97\xA5\xE6\x9C\xAC",
       "/donn\xC3\xA9"
       "es/\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // For "a//b/" the pieces are "a", "", "b" and ""; the empty ones add neither a slash nor a
    // level, which leaves "/a/b".
    const std::string path = AppDataDir(c.name, true, &error);
    EXPECT_EQ(path, folder_ + c.suffix);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(IsDirectory(path));
  }
  EXPECT_TRUE(IsDirectory(folder_ + "/a"));
}

TEST_F(AppDataDirTest, WithoutCreateJoinsTheNameAndCreatesNothing) {
  std::string error;
  // The name is joined as it stands: the doubled slash stays, where create would drop the empty
  // piece.
  EXPECT_EQ(AppDataDir("a//b", false, &error), folder_ + "/a//b");
  EXPECT_EQ(error, "");
  EXPECT_FALSE(IsDirectory(folder_ + "/a"));
}

TEST_F(AppDataDirTest, ReportsTheLevelThatCannotBeCreated) {
  std::ofstream(root_ / "plain") << "a file, not a directory";
  std::string error;
  EXPECT_EQ(AppDataDir("plain/inner", true, &error), "");
  EXPECT_EQ(error,
            "Could not create directory " + folder_ + "/plain: non-directory already exists");

  SetLocalAppDataFolderForTesting(folder_ + "/missing");
  error.clear();
  EXPECT_EQ(AppDataDir("a/b", true, &error), "");
  // One call makes one level, so `a` fails for want of its parent `missing`, and `b` is not tried.
  EXPECT_EQ(error, "Could not create directory " + folder_ + "/missing/a");
}

TEST_F(AppDataDirTest, EnsureDirectoryExistsAcceptsAnExistingDirectory) {
  const std::u16string path = Utf8ToNative(folder_ + "/level");
  std::string error = "untouched";
  EXPECT_TRUE(EnsureDirectoryExists(path, &error));
  EXPECT_TRUE(EnsureDirectoryExists(path, &error));
  EXPECT_EQ(error, "untouched");
}

}  // namespace
}  // namespace cairn
