/*
 * Converts the two records to and from the positional field lists that represent them on the wire.
 * Writing puts a null where an optional field is absent, so each field keeps its index. Reading
 * checks the length and the kind of each field it uses, and gives std::nullopt instead of a partly
 * filled record. A response carries its options as a nested custom value, not as a bare list.
 */
#include "cairn_core_bridge/messages.h"

namespace cairn_core_windows {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

CoreCairnOptions::CoreCairnOptions(std::string_view api_key, std::string_view app_id,
                                   std::string_view messaging_sender_id,
                                   std::string_view project_id)
    : api_key_(api_key),
      app_id_(app_id),
      messaging_sender_id_(messaging_sender_id),
      project_id_(project_id) {}

// The position must be 4 to 13 and is not checked here. The array starts at position 4, so
// tracking_id at position 8 is element 4.
const std::string* CoreCairnOptions::Get(size_t position) const {
  const std::optional<std::string>& field = optional_[position - 4];
  return field ? &*field : nullptr;
}

void CoreCairnOptions::Set(size_t position, const std::string_view* value) {
  std::optional<std::string>& field = optional_[position - 4];
  if (value == nullptr) {
    field.reset();
  } else {
    // A pointer to an empty view still lands here, so the field becomes present with an empty
    // string.
    field.emplace(*value);
  }
}

EncodableList CoreCairnOptions::ToEncodableList() const {
  EncodableList list;
  list.reserve(kFieldCount);
  list.emplace_back(api_key_);
  list.emplace_back(app_id_);
  list.emplace_back(messaging_sender_id_);
  list.emplace_back(project_id_);
  for (const std::optional<std::string>& field : optional_) {
    list.push_back(field ? EncodableValue(*field) : EncodableValue());
  }
  return list;
}

std::optional<CoreCairnOptions> CoreCairnOptions::FromEncodableList(const EncodableList& list) {
  // Must come first, because the indexing below relies on all 14 elements being there.
  if (list.size() < kFieldCount) return std::nullopt;
  const std::string* required[4];
  for (size_t i = 0; i < 4; ++i) {
    required[i] = std::get_if<std::string>(&list[i]);
    if (required[i] == nullptr) return std::nullopt;
  }
  CoreCairnOptions options(*required[0], *required[1], *required[2], *required[3]);
  for (size_t i = 4; i < kFieldCount; ++i) {
    // The constructor left every optional field absent, so a null needs no action.
    if (list[i].IsNull()) continue;
    const std::string* text = std::get_if<std::string>(&list[i]);
    // An integer at position 8, for example, rejects the whole record; it is not treated as
    // absent.
    if (text == nullptr) return std::nullopt;
    options.optional_[i - 4] = *text;
  }
  return options;
}

bool operator==(const CoreCairnOptions& a, const CoreCairnOptions& b) {
  if (a.api_key_ != b.api_key_ || a.app_id_ != b.app_id_ ||
      a.messaging_sender_id_ != b.messaging_sender_id_ || a.project_id_ != b.project_id_) {
    return false;
  }
  for (size_t i = 0; i < 10; ++i) {
    // Compares presence as well as text: an absent field differs from one holding an empty string.
    if (a.optional_[i] != b.optional_[i]) return false;
  }
  return true;
}

CoreInitializeResponse::CoreInitializeResponse(std::string_view name, CoreCairnOptions options,
                                               EncodableMap extra_values)
    : name_(name), options_(std::move(options)), extra_values_(std::move(extra_values)) {}

CoreInitializeResponse::CoreInitializeResponse(std::string_view name, CoreCairnOptions options,
                                               const bool* optional_flag, EncodableMap extra_values)
    : name_(name), options_(std::move(options)), extra_values_(std::move(extra_values)) {
  // Copies the bool, so the pointer need not stay valid after construction.
  set_optional_flag(optional_flag);
}

EncodableList CoreInitializeResponse::ToEncodableList() const {
  EncodableList list;
  list.reserve(kFieldCount);
  list.emplace_back(name_);
  list.emplace_back(CustomEncodableValue(options_));
  // Tests presence, not the flag's value: a stored false is written as false, and only an absent
  // flag becomes null.
  list.push_back(optional_flag_ ? EncodableValue(*optional_flag_) : EncodableValue());
  list.emplace_back(extra_values_);
  return list;
}

std::optional<CoreInitializeResponse> CoreInitializeResponse::FromEncodableList(
    const EncodableList& list) {
  if (list.size() < kFieldCount) return std::nullopt;
  const auto* name = std::get_if<std::string>(&list[0]);
  const auto* custom = std::get_if<CustomEncodableValue>(&list[1]);
  const CoreCairnOptions* options = custom ? custom->TryGet<CoreCairnOptions>() : nullptr;
  const auto* flag = std::get_if<bool>(&list[2]);
  const auto* extra_values = std::get_if<EncodableMap>(&list[3]);
  // The flag pointer is null both for a null element and for one of the wrong kind, so IsNull
  // tells them apart: null means absent, an integer is rejected.
  if (name == nullptr || options == nullptr || extra_values == nullptr ||
      (flag == nullptr && !list[2].IsNull())) {
    return std::nullopt;
  }
  return CoreInitializeResponse(*name, *options, flag, *extra_values);
}

}  // namespace cairn_core_windows
