// No log line carries an API key: every way the options and a configuration file are read
// logs field names and the parser's reasons, never a value. A key is fed through each path
// that logs, well formed and malformed, and no captured line may contain it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/json_config.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace {

constexpr char kKey[] = "AIzaS3cr3tK3y0rvane";
// The shortest run of the key's characters taken as a part of it.
constexpr size_t kKeyPart = 6;

std::string WithKey(const char* before, const char* after) {
  return std::string(before) + kKey + after;
}

TEST(LogSecretsTest, NoConfigurationLineCarriesTheKey) {
  const std::string client_head =
      "{\"project_info\": {\"project_id\": \"p\"}, \"client\": [{\"client_info\": "
      "{\"mobilesdk_app_id\": \"a\", \"android_client_info\": {\"package_name\": \"n\"}}, ";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"well formed", WithKey((client_head + "\"api_key\": [{\"current_key\": \"").c_str(),
                              "\"}]}]}")},
      {"key without quotes",
       WithKey((client_head + "\"api_key\": [{\"current_key\": ").c_str(), "}]}]}")},
      {"key string for the key list",
       WithKey((client_head + "\"api_key\": \"").c_str(), "\"}]}")},
      {"key without quotes for the key list",
       WithKey((client_head + "\"api_key\": ").c_str(), "}]}")},
      {"key string cut short", WithKey((client_head + "\"api_key\": [{\"current_key\": \"").c_str(), "")},
      {"key with a bad escape",
       WithKey((client_head + "\"api_key\": [{\"current_key\": \"\\q").c_str(), "\"}]}]}")},
      {"key where a table goes", WithKey("{\"project_info\": ", "}")},
      {"key as a field name", WithKey("{\"project_info\": {\"", "\": 1}}")},
      {"key as a field name without quotes", WithKey("{\"project_info\": {", ": 1}}")},
      {"key after the root", WithKey("{\"project_info\": {\"project_id\": \"p\"}} ", "")},
      {"key in a number", WithKey("{\"project_info\": {\"project_number\": 12", "}}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture capture;
    AppOptions options;
    ParseJsonConfig(c.text.c_str(), &options);
    for (const std::string& line : capture.lines()) {
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
      EXPECT_EQ(line.find("AIzaS3cr3t"), std::string::npos) << line;
      // Nor any part of it: a word cut short (at its first digit, say) leaks the rest.
      for (size_t at = 0; at + kKeyPart <= sizeof(kKey) - 1; ++at) {
        const std::string part(kKey + at, kKeyPart);
        EXPECT_EQ(line.find(part), std::string::npos) << part << " in " << line;
      }
    }
  }
}

}  // namespace
}  // namespace cairn
