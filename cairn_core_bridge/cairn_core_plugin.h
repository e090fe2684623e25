#ifndef CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_H_
#define CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_H_

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/app_options.h"
#include "cairn_core_bridge/host_api.h"
#include "cairn_core_bridge/messages.h"
#include "flutter/binary_messenger.h"
#include "flutter/encodable_value.h"
#include "flutter/plugin_registrar.h"

namespace cairn_core_windows {

// The bridge's entry in the library registry, registered with every plugin registration.
inline constexpr char kPluginVersion[] = "3.15.2";
// "flutter-cairn-core": a process-wide string made during static initialisation.
const std::string& PluginLibraryName();

// The error code and the message start of an initializeApp request whose options App::Create
// refused; the message goes on with " Missing: <fields>." naming the required fields still
// empty after completion.
inline constexpr char kInvalidAppOptionsCode[] = "invalid-app-options";
inline constexpr char kInvalidAppOptionsMessage[] =
    "App ID, API key, and Project ID must be specified in App options.";
// The error optionsFromResource always answers: this system loads no options from resources.
inline constexpr char kOptionsUnavailableCode[] = "options-unavailable";
inline constexpr char kOptionsUnavailableMessage[] =
    "No Cairn options are available from resources on this platform.";

// CairnCorePlugin
//
// The native side of the Dart application's Cairn Core calls, on top of the App core: it turns
// the channel's options into AppOptions, has App::Create create apps, and describes registered
// apps back as CoreInitializeResponse values. It keeps no state that an operation reads.
//
// Choices of this plugin:
// - initializeApp whose options App::Create refuses (app ID, API key or project ID still empty
//   after completion from the default configuration) answers the error envelope
//   ["invalid-app-options", "App ID, API key, and Project ID must be specified in App options.
//   Missing: <fields>.", null], fields among app_id, api_key, project_id; nothing is registered.
// - optionsFromResource answers the error envelope ["options-unavailable", "No Cairn options are
//   available from resources on this platform.", null].
// - setAutomaticDataCollectionEnabled, setAutomaticResourceManagementEnabled and delete change
//   nothing and answer [null]; apps are never removed.
//
// Ownership: created by RegisterWithRegistrar and owned by the registrar, which destroys it
// with itself while its messenger is still usable; the destructor removes the plugin's channel
// handlers so that none refers to a destroyed plugin. Apps outlive the plugin.
//
// Threads: every operation runs on the thread that delivers channel messages, one at a time,
// and answers before it returns. The App core takes its own locks.
class CairnCorePlugin : public flutter::Plugin, public CairnCoreHostApi, public CairnAppHostApi {
 public:
  // Creates the plugin, installs its six channels on registrar->messenger() (no suffix), hands
  // it to `registrar` and registers the library "flutter-cairn-core" at "3.15.2".
  static void RegisterWithRegistrar(flutter::PluginRegistrar* registrar);

  // `messenger` (not owned) is the one the channels are installed on; the destructor removes
  // them from it.
  explicit CairnCorePlugin(flutter::BinaryMessenger* messenger);
  ~CairnCorePlugin() override;

  // CairnCoreHostApi:
  void InitializeApp(const std::string& app_name, const CoreCairnOptions& initialize_app_request,
                     std::function<void(ErrorOr<CoreInitializeResponse> reply)> result) override;
  void InitializeCore(std::function<void(ErrorOr<flutter::EncodableList> reply)> result) override;
  void OptionsFromResource(std::function<void(ErrorOr<CoreCairnOptions> reply)> result) override;

  // CairnAppHostApi:
  void SetAutomaticDataCollectionEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError> reply)> result) override;
  void SetAutomaticResourceManagementEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError> reply)> result) override;
  void Delete(const std::string& app_name,
              std::function<void(std::optional<FlutterError> reply)> result) override;

 private:
  flutter::BinaryMessenger* messenger_;
};

// The channel's options as AppOptions: api_key, app_id, messaging_sender_id and project_id
// always; database_url, tracking_id and storage_bucket when present; each text up to its first
// NUL. The extra options are dropped and package_name stays empty.
cairn::AppOptions AppOptionsFromRequest(const CoreCairnOptions& request);

// AppOptions as channel options: the four required fields; database_url and storage_bucket
// when not empty; tracking_id and the extra options absent.
CoreCairnOptions ChannelOptionsFromAppOptions(const cairn::AppOptions& options);

// An app as the Dart side sees it: its name, its options mapped back, no optional_flag, no
// extra values.
CoreInitializeResponse DescribeApp(const cairn::App& app);

}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_H_
