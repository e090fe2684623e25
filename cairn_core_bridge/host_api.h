#ifndef CAIRN_CORE_BRIDGE_HOST_API_H_
#define CAIRN_CORE_BRIDGE_HOST_API_H_

// The Cairn Core host API: two interfaces whose operations the Dart side calls over six
// message channels, and the glue that decodes each request, checks its arguments, calls the
// interface and encodes the reply.
//
// Requests are lists of arguments; replies are a success envelope [result] or an error
// envelope [code, message, details]. Every handler runs inside a guard: an exception, from
// argument checking or from the interface, is answered with [its text, "Error", null] and
// never reaches the messenger. A message the channel cannot decode (including a malformed
// type-129 or type-130 value) is answered with an empty reply, and the channel writes
// "Unable to decode message on channel <name>" to std::cerr; the interface is not called.
//
// Threads: handlers run on the thread that delivers messages (the main thread), one at a
// time. An interface calls each result callback at most once; only the first reply counts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cairn_core_bridge/messages.h"
#include "flutter/binary_messenger.h"
#include "flutter/encodable_value.h"
#include "flutter/standard_message_codec.h"

namespace cairn_core_windows {

// Channel names; SetUp appends "." and the suffix when one is given.
inline constexpr char kInitializeAppChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnCoreHostApi.initializeApp";
inline constexpr char kInitializeCoreChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnCoreHostApi.initializeCore";
inline constexpr char kOptionsFromResourceChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnCoreHostApi.optionsFromResource";
inline constexpr char kSetAutomaticDataCollectionEnabledChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnAppHostApi."
    "setAutomaticDataCollectionEnabled";
inline constexpr char kSetAutomaticResourceManagementEnabledChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnAppHostApi."
    "setAutomaticResourceManagementEnabled";
inline constexpr char kDeleteChannel[] =
    "dev.flutter.pigeon.cairn_core_platform_interface.CairnAppHostApi.delete";

// The bridge's codec: the standard message codec of PigeonInternalCodecSerializer.
const flutter::StandardMessageCodec& GetPigeonCodec();

// CairnCoreHostApi
//
// Initialise an app, list the initialised apps, read options from resources. Implemented by
// the core plugin; the channel handlers hold a plain pointer to the implementation, which
// must outlive them (or be unset with SetUp(messenger, nullptr)).
class CairnCoreHostApi {
 public:
  CairnCoreHostApi(const CairnCoreHostApi&) = delete;
  CairnCoreHostApi& operator=(const CairnCoreHostApi&) = delete;
  virtual ~CairnCoreHostApi();

  // Channel operation "initializeApp". Success: the description of the app.
  virtual void InitializeApp(const std::string& app_name,
                             const CoreCairnOptions& initialize_app_request,
                             std::function<void(ErrorOr<CoreInitializeResponse> reply)> result) = 0;
  // "initializeCore". Success: a list of custom values, each holding a CoreInitializeResponse.
  virtual void InitializeCore(
      std::function<void(ErrorOr<flutter::EncodableList> reply)> result) = 0;
  // "optionsFromResource". Success: the options read.
  virtual void OptionsFromResource(std::function<void(ErrorOr<CoreCairnOptions> reply)> result) = 0;

  // The codec of the API's channels.
  static const flutter::StandardMessageCodec& GetCodec();

  // Installs the handlers of the three channels on `binary_messenger`, calling `api`; with a
  // null `api`, removes them. `message_channel_suffix`, when not empty, is appended to each
  // channel name after a ".".
  static void SetUp(flutter::BinaryMessenger* binary_messenger, CairnCoreHostApi* api,
                    const std::string& message_channel_suffix = "");

  static flutter::EncodableValue WrapError(std::string_view error_message);
  static flutter::EncodableValue WrapError(const FlutterError& error);

 protected:
  CairnCoreHostApi() = default;
};

// CairnAppHostApi
//
// Per-app requests: two settings and deletion. Same ownership rules as CairnCoreHostApi.
class CairnAppHostApi {
 public:
  CairnAppHostApi(const CairnAppHostApi&) = delete;
  CairnAppHostApi& operator=(const CairnAppHostApi&) = delete;
  virtual ~CairnAppHostApi();

  // Channel operations "setAutomaticDataCollectionEnabled",
  // "setAutomaticResourceManagementEnabled" and "delete". `result` takes std::nullopt on
  // success.
  virtual void SetAutomaticDataCollectionEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError> reply)> result) = 0;
  virtual void SetAutomaticResourceManagementEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError> reply)> result) = 0;
  virtual void Delete(const std::string& app_name,
                      std::function<void(std::optional<FlutterError> reply)> result) = 0;

  static const flutter::StandardMessageCodec& GetCodec();

  static void SetUp(flutter::BinaryMessenger* binary_messenger, CairnAppHostApi* api,
                    const std::string& message_channel_suffix = "");

  static flutter::EncodableValue WrapError(std::string_view error_message);
  static flutter::EncodableValue WrapError(const FlutterError& error);

 protected:
  CairnAppHostApi() = default;
};

}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_HOST_API_H_
