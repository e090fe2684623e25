// heartbeat-inspect: shows what a heartbeat file or a heartbeat payload holds.
//
//   heartbeat-inspect FILE             the file as JSON: last_date, then every agents element
//                                      in file order (duplicates are not merged here; absent
//                                      fields show as null)
//   heartbeat-inspect --payload TEXT   the payload decoded (base64url, gunzip): its JSON text
//
// Exit code 0 on success; 1 when the file cannot be read, does not verify, or the payload does
// not decode; 2 on wrong usage. Messages go to standard error.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_file_generated.h"
#include "heartbeat/heartbeat_json.h"
#include "heartbeat/payload_encoding.h"

namespace {

using cairn::heartbeat::AppendJsonString;

int Usage() {
  std::fprintf(stderr,
               "usage: heartbeat-inspect FILE\n"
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

int InspectFile(const char* path) {
  std::vector<uint8_t> content;
  if (!ReadFile(path, &content)) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 1;
  }
  if (!cairn::heartbeat::VerifyHeartbeatFile(content.data(), content.size())) {
    std::fprintf(stderr,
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
  if (argc == 2 && std::strcmp(argv[1], "--payload") != 0) return InspectFile(argv[1]);
  if (argc == 3 && std::strcmp(argv[1], "--payload") == 0) return InspectPayload(argv[2]);
  return Usage();
}
