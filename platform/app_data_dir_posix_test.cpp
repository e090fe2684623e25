// Where the POSIX build finds the local application data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/app_data_dir.h"

namespace cairn {
namespace {

// Sets or unsets an environment variable for the scope, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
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
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppDataDirPosixTest, FolderComesFromXdgDataHomeThenHome) {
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
    ScopedEnvironment xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnvironment home("HOME", c.home);
    std::string error;
    EXPECT_EQ(AppDataDir("app", false, &error), c.path);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace cairn
