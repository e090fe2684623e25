/*
 * Fills in missing app options from a JSON file in the working directory. CompleteRequiredFields
 * starts a search when a required field is empty; LoadDefaultOptions walks the candidate names and
 * stops at the first one that ReadConfigFile can open, read whole and parse. The values land in a
 * separate record first, and from there only the empty required fields are copied to the caller.
 * Nothing is cached, so a later completion reads the files anew.
 */
#include "app/default_options.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/config_file.h"
#include "app/json_config.h"
#include "logging/log.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace {

// The directory prefix of the default configuration files: empty, so the names are relative to
// the working directory.
constexpr char kDefaultConfigPath[] = "";

bool IsEmpty(const char* value) { return value[0] == '\0'; }

bool HasRequiredFields(const AppOptions& options) {
  return !IsEmpty(options.app_id()) && !IsEmpty(options.api_key()) &&
         !IsEmpty(options.project_id());
}

// unique_ptr skips its deleter for a null pointer, so fclose never gets one.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole of `file` into `text` when it holds at most kMaxConfigFileSize bytes.
bool ReadWholeFile(std::FILE* file, std::string* text) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  if (size < 0 || static_cast<unsigned long>(size) > kMaxConfigFileSize) return false;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  text->assign(static_cast<size_t>(size), '\0');  // c_str() supplies the terminating NUL.
  // An empty file skips the read and succeeds with empty text; refusing it is left to the parser.
  if (size > 0 && std::fread(&(*text)[0], 1, text->size(), file) != text->size()) return false;
  return std::ferror(file) == 0;
}

}  // namespace

bool ReadConfigFile(const char* path, AppOptions* options) {
  std::string conversion_error;
  const std::u16string native_path = Utf8ToNative(path, &conversion_error);
  if (!conversion_error.empty()) {
    LogError("Can't convert path '%s' to UTF-16: %s", path, conversion_error.c_str());
    return false;
  }

  std::unique_ptr<std::FILE, FileCloser> file(OpenConfigFile(path, native_path));
  if (file == nullptr) return false;
  std::string text;
  if (!ReadWholeFile(file.get(), &text)) return false;
  file.reset();

  return ParseJsonConfig(text.c_str(), options) != nullptr;
}

AppOptions* LoadDefaultOptions(AppOptions* options, std::string* path_read) {
  std::string failed_paths;
  for (const char* name : kDefaultConfigFileNames) {
    const std::string path = std::string(kDefaultConfigPath) + name;
    if (ReadConfigFile(path.c_str(), options)) {
      if (path_read != nullptr) *path_read = path;
      return options;
    }
    if (!failed_paths.empty()) failed_paths += ", ";
    failed_paths += path;
  }
  LogError("Unable to load Cairn app options ([%s] are missing or malformed)",
           failed_paths.c_str());
  return nullptr;
}

bool CompleteRequiredFields(AppOptions* options) {
  if (!HasRequiredFields(*options)) {
    // Failed attempts may leave values behind in the record they fill; when no file succeeds, a
    // local one keeps those away from the caller's options.
    AppOptions defaults;
    std::string path;
    if (LoadDefaultOptions(&defaults, &path) == nullptr) {
      LogError("Failed to load default options when attempting to populate missing fields");
    } else {
      if (IsEmpty(options->app_id())) options->set_app_id(defaults.app_id());
      if (IsEmpty(options->api_key())) options->set_api_key(defaults.api_key());
      if (IsEmpty(options->project_id())) options->set_project_id(defaults.project_id());
      // A file may fill some gaps and leave others, as one without an app ID does; the Info line
      // is for full completion, and the rest falls to the Error below.
      if (HasRequiredFields(*options)) {
        LogInfo("App options completed from %s", ConfigFileFullPath(path).c_str());
      }
    }
  }
  if (HasRequiredFields(*options)) return true;
  LogError("App ID, API key, and Project ID must be specified in App options.");
  return false;
}

}  // namespace cairn
