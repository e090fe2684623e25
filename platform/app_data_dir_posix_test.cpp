// Where the POSIX build finds the local application data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

// Sets or unsets an environment variable for the scope, then restores it.
class ScopedEnvironment {
 public:
  // A null `value` unsets the variable; an empty string sets it to empty, which is a separate case
  // below.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied, because a later setenv or unsetenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied, so the name must outlive this object; string literals do.
  const char* name_;
  // Empty when the variable was unset before, which the destructor must tell apart from a variable
  // set to an empty string.
  std::optional<std::string> old_;
};

TEST(AppDataDirPosixTest, FolderComesFromXdgDataHomeThenHome) {
  // Null stands for unset. The expected code is kFolderNotFoundCode read as a signed 32-bit
  // number: 0x80070002 is 2147942402, and less 4294967296 that gives -2147024894.
  struct Case {
    const char* xdg_data_home;
    const char* home;
    const char* path;
    const char* error;
  } cases[] = {
      {"/data/home", "/home/u", "/data/home/app", ""},
      {"relative", "/home/u", "/home/u/.local/share/app", ""},
      {"", "/home/u", "/home/u/.local/share/app", ""},
      {nullptr, "/home/u", "/home/u/.local/share/app", ""},
      {nullptr, nullptr, "",
       "Failed to find the local application data directory (error code: -2147024894)"},
      {"relative", "also/relative", "",
       "Failed to find the local application data directory (error code: -2147024894)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    // Both restore at the end of each pass, so no case sees the values of the one before.
    ScopedEnvironment xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnvironment home("HOME", c.home);
    std::string error;
    // Without create the path is only joined, so /data/home need not exist.
    EXPECT_EQ(AppDataDir("app", false, &error), c.path);
    EXPECT_EQ(error, c.error);
  }
}

// A folder the program writes into is refused when a symbolic link stands at any level of it,
// and nothing is created through the link.
TEST(AppDataDirPosixTest, WithoutLinksRefusesASymbolicLinkAnywhereInTheChain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* link;  // the level replaced by a link to `elsewhere`, or null
    bool create;
    bool refused;
  } cases[] = {
      {"no link, created", nullptr, true, false},
      {"no link, not created", nullptr, false, false},
      {"the first level a link", "Orvane", true, true},
      {"the last level a link", "Orvane/crashes", true, true},
      {"the first level a link, not created", "Orvane", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = testing::MakeUniqueTemporaryDirectory("app-data-links-test-");
    const fs::path local = root / "local";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(local);
    fs::create_directories(elsewhere);
    if (c.link != nullptr) {
      // Only the level named by `link` may be a link: for "Orvane/crashes" this first makes a real
      // Orvane, while for "Orvane" the parent is `local`, already there.
      fs::create_directories((local / c.link).parent_path());
      fs::create_directory_symlink(elsewhere, local / c.link);
    }
    SetLocalAppDataFolderForTesting(local.string());
    std::string error;
    const std::string folder = AppDataDirWithoutLinks("Orvane/crashes", c.create, &error);
    // The override holds for the whole process, so it is cleared as soon as the answer is in.
    SetLocalAppDataFolderForTesting("");
    if (c.refused) {
      EXPECT_EQ(folder, "");
      EXPECT_EQ(error, "Refusing the folder " + (local / c.link).string() +
                           ": a link or reparse point stands where a folder of the program "
                           "belongs");
      // With Orvane linked to `elsewhere`, creating before checking would leave elsewhere/crashes
      // behind.
      EXPECT_TRUE(fs::is_empty(elsewhere)) << "a folder was made through the link";
    } else {
      EXPECT_EQ(folder, (local / "Orvane/crashes").string());
      EXPECT_EQ(fs::is_directory(folder), c.create);
    }
    // remove_all deletes a link itself, not what it points to.
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace cairn
