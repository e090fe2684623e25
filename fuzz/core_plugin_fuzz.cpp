// Fuzz target over the real core plugin.
//
// The first byte chooses one of the six host API channels; the rest is the message, delivered
// as the Dart side would. Every message must get a reply; a non-empty reply must decode with
// the bridge's codec; an initializeApp success must describe an app that is registered.
//
// Environment: a temporary folder is the local application data folder (heartbeat files);
// logging and the channels' standard error reports are silenced. The working directory stays
// (libFuzzer writes new inputs and crash files relative to it), so options missing a required
// field are completed from a configuration file there, if the run's directory holds one.
//
// Apps are never destroyed in the product and each one starts a scheduler thread, so the
// registry is capped: once kMaxApps apps exist, the test hook destroys them all (joining their
// threads) and the heartbeat files are removed, before the next input.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/app_registry.h"
#include "cairn_core_bridge/cairn_core_plugin.h"
#include "cairn_core_bridge/host_api.h"
#include "flutter/in_memory_messenger.h"
#include "flutter/plugin_registrar.h"
#include "logging/log.h"
#include "platform/app_data_dir.h"

namespace {

namespace fs = std::filesystem;
using cairn_core_windows::CairnCoreHostApi;
using cairn_core_windows::CairnCorePlugin;
using cairn_core_windows::CoreInitializeResponse;
using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableValue;

constexpr size_t kMaxApps = 16;

const char* const kChannels[] = {
    cairn_core_windows::kInitializeAppChannel,
    cairn_core_windows::kInitializeCoreChannel,
    cairn_core_windows::kOptionsFromResourceChannel,
    cairn_core_windows::kSetAutomaticDataCollectionEnabledChannel,
    cairn_core_windows::kSetAutomaticResourceManagementEnabledChannel,
    cairn_core_windows::kDeleteChannel,
};

void DiscardLog(cairn::LogLevel, const char*, void*) {}

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

void RemoveHeartbeatFiles() {
  std::error_code ignored;
  fs::remove_all(Folder() / "cairn-heartbeat", ignored);
}

void CleanUp() {
  cairn::ResetAppRegistryForTesting();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}

struct Harness {
  Harness() {
    std::cerr.rdbuf(nullptr);  // The channels report every undecodable message.
    cairn::SetLogCallbackForTesting(&DiscardLog, nullptr);
    Folder() = fs::temp_directory_path() /
               ("core-plugin-fuzz-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(Folder());
    cairn::SetLocalAppDataFolderForTesting(Folder().string());
    std::atexit(&CleanUp);
    CairnCorePlugin::RegisterWithRegistrar(&registrar);
  }
  flutter::testing::InMemoryMessenger messenger;
  flutter::PluginRegistrar registrar{&messenger};
};

// The response of an initializeApp success envelope, or nullptr.
const CoreInitializeResponse* SuccessResponse(const EncodableValue& reply) {
  const auto* list = std::get_if<EncodableList>(&reply);
  if (list == nullptr || list->size() != 1) return nullptr;
  const auto* custom = std::get_if<CustomEncodableValue>(&(*list)[0]);
  return custom == nullptr ? nullptr : custom->TryGet<CoreInitializeResponse>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  if (size == 0) return 0;
  const size_t selector = data[0] % 6;
  const std::vector<uint8_t> message(data + 1, data + size);

  std::optional<std::vector<uint8_t>> reply =
      harness->messenger.Deliver(kChannels[selector], message);
  if (!reply) std::abort();
  if (!reply->empty()) {
    std::unique_ptr<EncodableValue> value = CairnCoreHostApi::GetCodec().DecodeMessage(*reply);
    if (!value) std::abort();
    if (selector == 0) {
      if (const CoreInitializeResponse* response = SuccessResponse(*value)) {
        if (cairn::App::Find(response->name().c_str()) == nullptr) std::abort();
      }
    }
  }

  if (cairn::App::List().size() >= kMaxApps) {
    cairn::ResetAppRegistryForTesting();
    RemoveHeartbeatFiles();
  }
  return 0;
}
