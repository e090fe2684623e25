/*
 * Turns configuration text into app options by way of a flatbuffer. ParseJsonConfig loads the
 * schema into a parser, has it convert the JSON to binary, and passes the buffer to
 * ApplyCairnServicesBuffer, which verifies it before reading. Mapping takes project_info first,
 * then the first client with an Android package name; a missing part makes the result null but
 * leaves what was already written. The warnings come last and judge the finished record, so they
 * run for failed mappings too.
 */
#include "app/json_config.h"

#include <cctype>
#include <cstring>
#include <string>

#include <flatbuffers/flatbuffers.h>
#include <flatbuffers/idl.h>

#include "app/cairn_services_generated.h"
#include "app/cairn_services_schema.h"
#include "logging/log.h"

namespace cairn {
namespace {

// Copies a present string field (up to its first NUL) into `field` of `options`.
void CopyIfPresent(const flatbuffers::String* value, AppOptions* options,
                   void (AppOptions::*setter)(const char*)) {
  // A null value means the field is absent from the buffer; skipping it keeps what the option
  // held. A field present as an empty string does overwrite.
  if (value != nullptr) (options->*setter)(value->c_str());
}

void MapProjectInfo(const fbs::ProjectInfo& project_info, AppOptions* options) {
  CopyIfPresent(project_info.cairn_url(), options, &AppOptions::set_database_url);
  CopyIfPresent(project_info.project_number(), options, &AppOptions::set_messaging_sender_id);
  CopyIfPresent(project_info.storage_bucket(), options, &AppOptions::set_storage_bucket);
  CopyIfPresent(project_info.project_id(), options, &AppOptions::set_project_id);
}

// The first client that names its Android package, or nullptr.
const fbs::Client* ChooseClient(
    const flatbuffers::Vector<flatbuffers::Offset<fbs::Client>>* clients) {
  if (clients == nullptr) return nullptr;
  for (const fbs::Client* client : *clients) {
    const fbs::ClientInfo* client_info = client->client_info();
    // An absent table reads as null, so each step down is checked before the next.
    if (client_info == nullptr) continue;
    const fbs::AndroidClientInfo* android = client_info->android_client_info();
    if (android != nullptr && android->package_name() != nullptr) return client;
  }
  return nullptr;
}

// ChooseClient has checked the chain down to package_name for null; calling this with any other
// client could dereference null.
void MapClient(const fbs::Client& client, AppOptions* options) {
  const fbs::ClientInfo* client_info = client.client_info();
  options->set_package_name(client_info->android_client_info()->package_name()->c_str());

  if (const auto* api_keys = client.api_key()) {
    for (const fbs::ApiKey* api_key : *api_keys) {
      // Entries without current_key are passed over, so an empty first entry followed by one with
      // the key k yields k.
      if (api_key->current_key() != nullptr) {
        options->set_api_key(api_key->current_key()->c_str());
        break;
      }
    }
  }

  CopyIfPresent(client_info->mobilesdk_app_id(), options, &AppOptions::set_app_id);

  // Analytics is optional: a gap anywhere in the chain ends in a null property and leaves
  // tracking_id as it was.
  const fbs::Services* services = client.services();
  const fbs::AnalyticsService* analytics = services ? services->analytics_service() : nullptr;
  const fbs::AnalyticsProperty* property = analytics ? analytics->analytics_property() : nullptr;
  if (property != nullptr) {
    CopyIfPresent(property->tracking_id(), options, &AppOptions::set_tracking_id);
  }
}

void WarnAboutUnsetFields(const AppOptions& options) {
  struct Field {
    const char* value;
    const char* label;
  };
  const Field fields[] = {
      {options.database_url(), "Database URL"},
      {options.storage_bucket(), "Storage bucket"},
      {options.project_id(), "Project ID"},
      {options.api_key(), "API key"},
      {options.app_id(), "App ID"},
  };
  for (const Field& field : fields) {
    if (field.value[0] == '\0') LogWarning("%s not set in the Cairn config.", field.label);
  }
}

// The parser's reason with any bare word it quotes replaced: the parser names the token it did
// not expect, and a value written without quotes (an API key, say) is such a token. The names
// it gives token kinds, and punctuation, stay.
std::string WithoutQuotedWords(const std::string& error) {
  static const char kGot[] = "instead got: ";
  static const char* const kTokenKinds[] = {"end of file", "string constant", "integer constant",
                                            "floating point constant", "identifier"};
  std::string result;
  size_t from = 0;
  for (size_t at = error.find(kGot); at != std::string::npos; at = error.find(kGot, from)) {
    // sizeof counts the terminating NUL, hence the -1. In "x instead got: k3y_9x" the phrase is at
    // 2, word is 15 and end becomes 21, so the result is "x instead got: a word without quotes".
    const size_t word = at + sizeof(kGot) - 1;
    result.append(error, from, word - from);
    from = word;
    bool kind = false;
    for (const char* name : kTokenKinds) {
      kind = kind || error.compare(word, std::strlen(name), name) == 0;
    }
    // from already stands at word, so the kind's name is copied with the next piece and the search
    // moves on past this phrase.
    if (kind) continue;
    size_t end = word;
    // Bytes with the high bit set belong to UTF-8 sequences and count as part of the word, so a
    // non-ASCII letter does not end it. The cast matters because isalnum is undefined for negative
    // char values.
    while (end < error.size() && (std::isalnum(static_cast<unsigned char>(error[end])) ||
                                  error[end] == '_' || (error[end] & 0x80) != 0)) {
      ++end;
    }
    if (end > word) {
      result += "a word without quotes";
      from = end;
    }
  }
  result.append(error, from, std::string::npos);
  return result;
}

}  // namespace

AppOptions* ApplyCairnServicesBuffer(const uint8_t* buffer, size_t size, AppOptions* options) {
  flatbuffers::Verifier verifier(buffer, size, /*max_depth=*/64, /*max_tables=*/1000000,
                                 /*check_alignment=*/true);
  if (!fbs::VerifyCairnServicesBuffer(verifier)) {
    LogError(
        "Failed to parse Cairn config: integrity check failed. Check the config string passed "
        "to App::CreateFromJsonConfig()");
    return nullptr;
  }
  // GetCairnServices merely casts into the buffer and checks nothing, so it must follow the
  // verifier.
  const fbs::CairnServices* root = fbs::GetCairnServices(buffer);

  // A flag rather than an early return, so the warnings below run on failure as well.
  bool failed = false;
  const fbs::ProjectInfo* project_info = root->project_info();
  if (project_info == nullptr) {
    LogError("'project_info' not found in Cairn config.");
    failed = true;
  } else {
    MapProjectInfo(*project_info, options);
    const fbs::Client* client = ChooseClient(root->client());
    if (client == nullptr) {
      LogError("'client' data (oauth client ID, API key etc.) not found in Cairn config.");
      failed = true;
    } else {
      MapClient(*client, options);
    }
  }

  WarnAboutUnsetFields(*options);
  return failed ? nullptr : options;
}

AppOptions* ParseJsonConfig(const char* text, AppOptions* options) {
  flatbuffers::IDLOptions idl_options;
  // Without this the parser rejects a key that the schema does not declare.
  idl_options.skip_unexpected_fields_in_json = true;
  flatbuffers::Parser parser(idl_options);

  if (!parser.Parse(kCairnServicesSchema)) {
    LogError("parse_schema_ok");
    LogAssert("Failed to load Cairn resource schema: %s.", parser.error_.c_str());
    return nullptr;  // Reached only when the log sink does not end the process.
  }

  // ParseJson accepts one JSON object and nothing else, so a configuration can never add
  // declarations to the schema it is read against. The reason never quotes a value.
  if (!parser.ParseJson(text)) {
    LogError(
        "Failed to parse Cairn config: %s. Check the config string passed to "
        "App::CreateFromJsonConfig()",
        WithoutQuotedWords(parser.error_).c_str());
    return nullptr;
  }

  // The buffer belongs to the parser, so the mapping has to finish while the parser is in scope.
  return ApplyCairnServicesBuffer(parser.builder_.GetBufferPointer(), parser.builder_.GetSize(),
                                  options);
}

}  // namespace cairn
