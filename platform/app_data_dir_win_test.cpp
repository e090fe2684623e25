// The real local application data folder of the Windows build.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace cairn
