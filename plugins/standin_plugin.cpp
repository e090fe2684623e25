/*
 * Registers a plugin that gives one fixed reply on a channel derived from its name. Registration
 * first writes the optional report, then wraps the raw registrar and hands it the plugin to own.
 * The plugin installs its message handler on construction and removes it on destruction, so its
 * lifetime bounds the channel's.
 */
#include "standin_plugin.h"

#include <memory>
#include <string>
#include <vector>

#include "flutter/encodable_value.h"
#include "flutter/plugin_registrar_manager.h"
#include "flutter/plugin_registrar_windows.h"
#include "flutter/standard_message_codec.h"
#include "registration_report.h"

namespace orvane_standin {
namespace {

// Answers every message on its channel with its name; clears the handler when destroyed.
class StandinPlugin : public flutter::Plugin {
 public:
  StandinPlugin(flutter::PluginRegistrarWindows* registrar, const char* name)
      : registrar_(registrar), channel_(ChannelName(name)) {
    // Encoded once; the handler's captured shared pointer keeps the bytes alive for every reply.
    const std::shared_ptr<std::vector<uint8_t>> answer =
        flutter::StandardMessageCodec::GetInstance().EncodeMessage(flutter::EncodableValue(name));
    registrar_->messenger()->SetMessageHandler(
        channel_, [answer](const uint8_t*, size_t, flutter::BinaryReply reply) {
          reply(answer->data(), answer->size());
        });
  }

  // Uses the registrar's messenger, so both must still be usable when the plugin is destroyed.
  ~StandinPlugin() override { registrar_->messenger()->SetMessageHandler(channel_, nullptr); }

 private:
  // Not owned: the registrar owns this plugin.
  flutter::PluginRegistrarWindows* registrar_;
  std::string channel_;
};

}  // namespace

std::string ChannelName(const char* name) { return std::string("orvane.standin/") + name; }

void RegisterStandinPlugin(FlutterDesktopPluginRegistrarRef registrar, const char* name) {
  if (registrar == nullptr) return;
  // Comes before the wrapper lookup, so the report is attempted even if no plugin gets added.
  ReportRegistration(registrar, name);
  flutter::PluginRegistrarWindows* windows_registrar =
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
          registrar);
  if (windows_registrar == nullptr) return;
  windows_registrar->AddPlugin(std::make_unique<StandinPlugin>(windows_registrar, name));
}

}  // namespace orvane_standin
