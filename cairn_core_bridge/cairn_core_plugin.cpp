/*
 * Answers the Dart side's Cairn Core calls by translating between channel messages and the App
 * core. Registration installs one plugin object as the handler for both host interfaces, and its
 * destructor takes both off again. An app creation request is mapped to AppOptions, passed to
 * App::Create and, if accepted, described back through the same mapping that lists the registered
 * apps. Apps live in the App core, so the plugin itself holds just the messenger it needs for
 * removing its handlers.
 */
#include "cairn_core_bridge/cairn_core_plugin.h"

#include <memory>
#include <utility>
#include <vector>

#include "library_registry/library_registry.h"

namespace cairn_core_windows {
namespace {

// Made during static initialisation, destroyed at exit; registrations happen in between.
const std::string kLibraryName("flutter-cairn-core");

// The answer to options App::Create refused. `missing_fields` is empty only when a concurrent
// creation of the same name won the registration, which nothing in this system does.
FlutterError InvalidAppOptions(const std::string& missing_fields) {
  // With missing_fields "api_key" the text ends "in App options. Missing: api_key."; with an empty
  // string it stays the bare constant.
  std::string message = kInvalidAppOptionsMessage;
  if (!missing_fields.empty()) message += " Missing: " + missing_fields + ".";
  return FlutterError(kInvalidAppOptionsCode, std::move(message));
}

}  // namespace

// Other files' static initialisers must not call this, because kLibraryName may not be constructed
// yet at that point.
const std::string& PluginLibraryName() { return kLibraryName; }

cairn::AppOptions AppOptionsFromRequest(const CoreCairnOptions& request) {
  cairn::AppOptions options;
  options.set_api_key(request.api_key().c_str());
  options.set_app_id(request.app_id().c_str());
  // A null pointer means the field was absent from the request, so the setter is skipped and the
  // option keeps its default. A present but empty string is still passed on.
  if (const std::string* database_url = request.database_url()) {
    options.set_database_url(database_url->c_str());
  }
  if (const std::string* tracking_id = request.tracking_id()) {
    options.set_tracking_id(tracking_id->c_str());
  }
  options.set_messaging_sender_id(request.messaging_sender_id().c_str());
  options.set_project_id(request.project_id().c_str());
  if (const std::string* storage_bucket = request.storage_bucket()) {
    options.set_storage_bucket(storage_bucket->c_str());
  }
  return options;
}

CoreCairnOptions ChannelOptionsFromAppOptions(const cairn::AppOptions& options) {
  // The four required texts go by position, so swapping two of them would still compile and send
  // wrong values to Dart.
  CoreCairnOptions channel_options(options.api_key(), options.app_id(),
                                   options.messaging_sender_id(), options.project_id());
  // AppOptions marks an unset text as "", while the channel uses an absent field. Testing the
  // first character turns one into the other, and it needs a non-null getter result.
  if (*options.database_url() != '\0') channel_options.set_database_url(options.database_url());
  if (*options.storage_bucket() != '\0') {
    channel_options.set_storage_bucket(options.storage_bucket());
  }
  return channel_options;
}

CoreInitializeResponse DescribeApp(const cairn::App& app) {
  return CoreInitializeResponse(app.name(), ChannelOptionsFromAppOptions(app.options()),
                                flutter::EncodableMap{});
}

void CairnCorePlugin::RegisterWithRegistrar(flutter::PluginRegistrar* registrar) {
  // The handlers keep the raw address, which stays valid when ownership moves to the registrar.
  // Both SetUp calls must precede that move: afterwards plugin.get() would be null, the value the
  // destructor passes to remove handlers.
  auto plugin = std::make_unique<CairnCorePlugin>(registrar->messenger());
  CairnCoreHostApi::SetUp(registrar->messenger(), plugin.get());
  CairnAppHostApi::SetUp(registrar->messenger(), plugin.get());
  registrar->AddPlugin(std::move(plugin));
  cairn::RegisterLibrary(kLibraryName.c_str(), kPluginVersion);
}

CairnCorePlugin::CairnCorePlugin(flutter::BinaryMessenger* messenger) : messenger_(messenger) {}

CairnCorePlugin::~CairnCorePlugin() {
  // The registrar destroys its plugins while the messenger is still usable. Apps and the
  // library entry stay: they belong to the App core until the process ends.
  CairnCoreHostApi::SetUp(messenger_, nullptr);
  CairnAppHostApi::SetUp(messenger_, nullptr);
}

void CairnCorePlugin::InitializeApp(
    const std::string& app_name, const CoreCairnOptions& initialize_app_request,
    std::function<void(ErrorOr<CoreInitializeResponse> reply)> result) {
  std::string missing_fields;
  // The name is handed on as a NUL-terminated string: a name with an embedded NUL is cut there.
  const cairn::App* app = cairn::App::Create(AppOptionsFromRequest(initialize_app_request),
                                             app_name.c_str(), &missing_fields);
  // Null is the only sign of refusal. The return keeps the request to a single reply and avoids
  // dereferencing null below.
  if (app == nullptr) {
    result(InvalidAppOptions(missing_fields));
    return;
  }
  result(DescribeApp(*app));
}

void CairnCorePlugin::InitializeCore(
    std::function<void(ErrorOr<flutter::EncodableList> reply)> result) {
  const std::vector<cairn::App*> apps = cairn::App::List();
  flutter::EncodableList descriptions;
  descriptions.reserve(apps.size());
  for (const cairn::App* app : apps) {
    // An EncodableValue has no built-in alternative for CoreInitializeResponse, so each
    // description is wrapped as a custom value. With no apps the reply is an empty list, not an
    // error.
    descriptions.emplace_back(flutter::CustomEncodableValue(DescribeApp(*app)));
  }
  result(std::move(descriptions));
}

void CairnCorePlugin::OptionsFromResource(
    std::function<void(ErrorOr<CoreCairnOptions> reply)> result) {
  result(FlutterError(kOptionsUnavailableCode, kOptionsUnavailableMessage));
}

void CairnCorePlugin::SetAutomaticDataCollectionEnabled(
    const std::string& app_name, bool enabled,
    std::function<void(std::optional<FlutterError> reply)> result) {
  // An empty optional reports success. The reply is still needed, as the Dart caller awaits it.
  result(std::nullopt);
}

void CairnCorePlugin::SetAutomaticResourceManagementEnabled(
    const std::string& app_name, bool enabled,
    std::function<void(std::optional<FlutterError> reply)> result) {
  result(std::nullopt);
}

void CairnCorePlugin::Delete(const std::string& app_name,
                             std::function<void(std::optional<FlutterError> reply)> result) {
  result(std::nullopt);
}

}  // namespace cairn_core_windows
