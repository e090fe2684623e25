#include "heartbeat/heartbeat_file_name.h"

#include <string>

#include "gtest/gtest.h"

namespace cairn {
namespace heartbeat {
namespace {

// One identifier gives one file name in every build, and one that Windows can create: the
// characters it refuses are dropped, and so are the trailing spaces it would drop itself.
// Every name it accepts as it is keeps its file name.
TEST(HeartbeatFileNameTest, CleanedNames) {
  const struct {
    std::string identifier;
    std::string file_name;
  } cases[] = {
      {".__CAIRNAPP_DEFAULT", "heartbeats-__CAIRNAPP_DEFAULT"},
      {"pkg.name.__CAIRNAPP_DEFAULT", "heartbeats-pkgname__CAIRNAPP_DEFAULT"},
      {"a/b\\c?d%e*f:g|h\"i<j>k.l,m;n=o", "heartbeats-abcdefghijklmno"},
      {" spaced  name ~!@#$^&()[]{}'`+", "heartbeats- spaced  name ~!@#$^&()[]{}'`+"},
      {"Caf\xC3\xA9 \xE2\x9C\x93", "heartbeats-Caf\xC3\xA9 \xE2\x9C\x93"},
      {"tab\there", "heartbeats-tabhere"},
      {std::string("all\x01\x02\x1F\n\r\0controls", 17), "heartbeats-allcontrols"},
      {"\x7F"
       "del stays",
       "heartbeats-\x7F"
       "del stays"},
      {"trailing   ", "heartbeats-trailing"},
      {"dots and spaces . . ", "heartbeats-dots and spaces"},
      {"space before a tab \t", "heartbeats-space before a tab"},
      {"   ", "heartbeats-"},
      {"", "heartbeats-"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.identifier);
    const std::string name = HeartbeatFileName(test_case.identifier);
    EXPECT_EQ(name, test_case.file_name);
    EXPECT_TRUE(IsHeartbeatFileName(name));
  }
}

TEST(HeartbeatFileNameTest, NamesTheStoreNeverMakesAreNotHeartbeatFiles) {
  for (const std::string& name :
       {std::string("heartbeats-a\tb"), std::string("heartbeats-a\nb"),
        std::string("heartbeats-a\0b", 13), std::string("heartbeats-name "),
        std::string("heartbeats-name.tmp-1-2"), std::string(".hbtmp-0123456789abcdef-1-2"),
        std::string("heartbeat-name")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsHeartbeatFileName(name));
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
