// heartbeat-inspect: shows what a heartbeat file or a heartbeat payload holds.
//
//   heartbeat-inspect FILE             the file as JSON: last_date, then every agents element
//                                      in file order (duplicates are not merged here; absent
//                                      fields show as null)
//   heartbeat-inspect --folder DIR     every heartbeat file in DIR ("heartbeats-<name>", no dot),
//                                      sorted by name, each as "<name>: " and the file's JSON or
//                                      what is wrong with it; other files (the store's
//                                      temporary files among them) are not listed
//   heartbeat-inspect --payload TEXT   the payload decoded (base64url, gunzip): its JSON text
//
// Exit code 0 on success; 1 when a file cannot be read or does not verify, the folder cannot
// be listed, or the payload does not decode; 2 on wrong usage. Messages go to standard error,
// except with --folder, where each file's message takes the place of its JSON.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_file_generated.h"
#include "heartbeat/heartbeat_file_name.h"
#include "heartbeat/heartbeat_json.h"
#include "heartbeat/payload_encoding.h"

namespace {

using cairn::heartbeat::AppendJsonString;

int Usage() {
  std::fprintf(stderr,
               "usage: heartbeat-inspect FILE\n"
               "       heartbeat-inspect --folder DIR\n"
               "       heartbeat-inspect --payload TEXT\n");
  return 2;
}

// An absent string shows as null (the storage reads it as empty).
void AppendStringOrNull(const flatbuffers::String* text, std::string* out) {
  if (text == nullptr) {
    out->append("null");
  } else {
    AppendJsonString(text->str(), out);
  }
}

bool ReadFile(const char* path, std::vector<uint8_t>* content) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  size_t read;
  while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    content->insert(content->end(), chunk, chunk + read);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// Prints the file's JSON on standard output, or what is wrong with it on `errors`.
int InspectFile(const char* path, std::FILE* errors) {
  std::vector<uint8_t> content;
  if (!ReadFile(path, &content)) {
    std::fprintf(errors, "%s: cannot be read\n", path);
    return 1;
  }
  if (!cairn::heartbeat::VerifyHeartbeatFile(content.data(), content.size())) {
    std::fprintf(errors,
                 "%s: %zu bytes that do not verify as a heartbeat file (the heartbeat storage "
                 "reads them as no heartbeats)\n",
                 path, content.size());
    return 1;
  }
  const auto* file = cairn::heartbeat::fbs::GetHeartbeatFile(content.data());
  std::string json = "{\"last_date\":";
  AppendStringOrNull(file->last_date(), &json);
  json += ",\"agents\":";
  if (file->agents() == nullptr) {
    json += "null";
  } else {
    json += "[";
    bool first = true;
    for (const auto* element : *file->agents()) {
      json += first ? "\n  {\"agent\":" : ",\n  {\"agent\":";
      first = false;
      AppendStringOrNull(element->agent(), &json);
      json += ",\"dates\":";
      if (element->dates() == nullptr) {
        json += "null}";
        continue;
      }
      json += "[";
      bool first_date = true;
      for (const auto* date : *element->dates()) {
        if (!first_date) json += ",";
        first_date = false;
        AppendStringOrNull(date, &json);
      }
      json += "]}";
    }
    if (!first) json += "\n";
    json += "]";
  }
  json += "}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}

int InspectFolder(const char* folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (cairn::heartbeat::IsHeartbeatFileName(name) && entry->is_regular_file()) {
      names.push_back(name);
    }
  }
  if (error) {
    std::fprintf(stderr, "%s: cannot be listed: %s\n", folder, error.message().c_str());
    return 1;
  }
  std::sort(names.begin(), names.end());
  int result = 0;
  for (const std::string& name : names) {
    std::printf("%s: ", name.c_str());
    std::fflush(stdout);
    const std::string path = (fs::path(folder) / name).string();
    if (InspectFile(path.c_str(), stdout) != 0) result = 1;
  }
  return result;
}

int InspectPayload(const char* payload) {
  std::string text;
  if (!cairn::heartbeat::DecodePayload(payload, &text)) {
    std::fprintf(stderr, "not a heartbeat payload (URL-safe base64 of a gzip member)\n");
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--payload") != 0 &&
      std::strcmp(argv[1], "--folder") != 0) {
    return InspectFile(argv[1], stderr);
  }
  if (argc == 3 && std::strcmp(argv[1], "--folder") == 0) return InspectFolder(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--payload") == 0) return InspectPayload(argv[2]);
  return Usage();
}
