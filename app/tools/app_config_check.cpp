// app_config_check FILE...
//
// The build's check of the app configuration files that ship beside the host: each is read
// exactly as the host reads it (ReadConfigFile: the schema the host holds, the integrity check,
// the mapping onto the options) and must give the three required options. Prints nothing and
// exits 0 when every file passes; otherwise prints one line per failing file,
// "<file>: <problem>", and exits 1. Never prints an option's value.

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_options.h"
#include "app/default_options.h"
#include "logging/log.h"

namespace {

// The Error and Warning lines the host's reading of one file produced.
std::string g_problems;

void CollectProblems(cairn::LogLevel level, const char* message, void* /*user_data*/) {
  if (level < cairn::kLogLevelWarning) return;
  if (!g_problems.empty()) g_problems += "; ";
  g_problems += message;
}

bool IsDefaultConfigFileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* name = slash > backslash ? slash + 1 : (backslash ? backslash + 1 : path);
  for (const char* default_name : cairn::kDefaultConfigFileNames) {
    if (std::strcmp(name, default_name) == 0) return true;
  }
  return false;
}

// The problem with the file at `path`, or an empty string.
std::string Check(const char* path) {
  if (!IsDefaultConfigFileName(path)) {
    return std::string("the host only looks for ") + cairn::kDefaultConfigFileNames[0] + " and " +
           cairn::kDefaultConfigFileNames[1];
  }
  g_problems.clear();
  cairn::AppOptions options;
  if (!cairn::ReadConfigFile(path, &options)) {
    return "the host cannot read it" +
           (g_problems.empty() ? std::string(" (missing, unreadable or over 512000 bytes)")
                               : ": " + g_problems);
  }
  std::string missing;
  const struct {
    const char* label;
    const char* value;
  } required[] = {{"App ID (client_info.mobilesdk_app_id)", options.app_id()},
                  {"API key (api_key.current_key)", options.api_key()},
                  {"Project ID (project_info.project_id)", options.project_id()}};
  for (const auto& field : required) {
    if (field.value[0] != '\0') continue;
    if (!missing.empty()) missing += ", ";
    missing += field.label;
  }
  if (!missing.empty()) return "it does not give the required " + missing;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_config_check FILE...\n");
    return 2;
  }
  cairn::SetLogCallbackForTesting(CollectProblems, nullptr);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string problem = Check(argv[i]);
    if (problem.empty()) continue;
    std::printf("%s: %s\n", argv[i], problem.c_str());
    failed = 1;
  }
  std::fflush(stdout);
  return failed;
}
