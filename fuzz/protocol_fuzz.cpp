// Fuzz target over the host API's decoders.
//
// The first byte chooses the path; the rest is the message:
//   0 to 5: delivered to one of the six channels' handlers (over an interface that answers
//           every operation); every message must get a reply, and a non-empty reply must be
//           a message the bridge's codec can decode.
//   6, 7:   decoded by the bridge's codec (6) or the standard codec (7); a decoded value must
//           encode to bytes that decode again and encode to the same bytes (unless a map is
//           keyed by custom values, whose order is by object identity).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "cairn_core_bridge/host_api.h"
#include "flutter/in_memory_messenger.h"
#include "flutter/standard_message_codec.h"

namespace {

using cairn_core_windows::CairnAppHostApi;
using cairn_core_windows::CairnCoreHostApi;
using cairn_core_windows::CoreCairnOptions;
using cairn_core_windows::CoreInitializeResponse;
using cairn_core_windows::ErrorOr;
using cairn_core_windows::FlutterError;
using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

class AnsweringApi : public CairnCoreHostApi, public CairnAppHostApi {
 public:
  void InitializeApp(const std::string& app_name, const CoreCairnOptions& request,
                     std::function<void(ErrorOr<CoreInitializeResponse>)> result) override {
    result(CoreInitializeResponse(app_name, request, EncodableMap{}));
  }
  void InitializeCore(std::function<void(ErrorOr<EncodableList>)> result) override {
    result(EncodableList{EncodableValue(CustomEncodableValue(
        CoreInitializeResponse("a", CoreCairnOptions("k", "i", "s", "p"), EncodableMap{})))});
  }
  void OptionsFromResource(std::function<void(ErrorOr<CoreCairnOptions>)> result) override {
    result(FlutterError("unavailable", "no resource"));
  }
  void SetAutomaticDataCollectionEnabled(
      const std::string&, bool, std::function<void(std::optional<FlutterError>)> result) override {
    result(std::nullopt);
  }
  void SetAutomaticResourceManagementEnabled(
      const std::string&, bool, std::function<void(std::optional<FlutterError>)> result) override {
    result(std::nullopt);
  }
  void Delete(const std::string&,
              std::function<void(std::optional<FlutterError>)> result) override {
    result(std::nullopt);
  }
};

const char* const kChannels[] = {
    cairn_core_windows::kInitializeAppChannel,
    cairn_core_windows::kInitializeCoreChannel,
    cairn_core_windows::kOptionsFromResourceChannel,
    cairn_core_windows::kSetAutomaticDataCollectionEnabledChannel,
    cairn_core_windows::kSetAutomaticResourceManagementEnabledChannel,
    cairn_core_windows::kDeleteChannel,
};

struct Harness {
  Harness() {
    std::cerr.rdbuf(nullptr);  // The channels report every undecodable message.
    CairnCoreHostApi::SetUp(&messenger, &api);
    CairnAppHostApi::SetUp(&messenger, &api);
  }
  flutter::testing::InMemoryMessenger messenger;
  AnsweringApi api;
};

// True when a map somewhere in `value` has two or more custom keys.
bool HasIdentityOrderedMap(const EncodableValue& value) {
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    for (const auto& element : *list) {
      if (HasIdentityOrderedMap(element)) return true;
    }
  } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
    int custom_keys = 0;
    for (const auto& [key, element] : *map) {
      if (std::holds_alternative<CustomEncodableValue>(key)) ++custom_keys;
      if (HasIdentityOrderedMap(key) || HasIdentityOrderedMap(element)) return true;
    }
    return custom_keys >= 2;
  } else if (const auto* custom = std::get_if<CustomEncodableValue>(&value)) {
    if (const auto* response = custom->TryGet<CoreInitializeResponse>()) {
      return HasIdentityOrderedMap(EncodableValue(response->extra_values()));
    }
  }
  return false;
}

void CheckRoundTrip(const flutter::StandardMessageCodec& codec,
                    const std::vector<uint8_t>& message) {
  std::unique_ptr<EncodableValue> value = codec.DecodeMessage(message);
  if (!value) return;
  std::vector<uint8_t> first = *codec.EncodeMessage(*value);
  std::unique_ptr<EncodableValue> again = codec.DecodeMessage(first);
  if (!again) std::abort();
  if (HasIdentityOrderedMap(*value)) return;
  if (*codec.EncodeMessage(*again) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  if (size == 0) return 0;
  const uint8_t selector = data[0] % 8;
  const std::vector<uint8_t> message(data + 1, data + size);
  const flutter::StandardMessageCodec& codec = CairnCoreHostApi::GetCodec();
  if (selector < 6) {
    std::optional<std::vector<uint8_t>> reply =
        harness->messenger.Deliver(kChannels[selector], message);
    if (!reply) std::abort();
    if (!reply->empty() && !codec.DecodeMessage(*reply)) std::abort();
  } else if (selector == 6) {
    CheckRoundTrip(codec, message);
  } else {
    CheckRoundTrip(flutter::StandardMessageCodec::GetInstance(), message);
  }
  return 0;
}
