/*
 * Connects the bridge's message channels to the two host API interfaces. SetUp installs one
 * handler per channel, or removes them when the API pointer is null. A handler checks the decoded
 * arguments, calls the operation and passes it a callback that wraps the outcome in a reply
 * envelope. Guarded surrounds that work, so a failed argument check becomes an error reply and the
 * operation is not called. Handlers keep the raw API pointer, so SetUp with null must run before
 * the API object is destroyed.
 */
#include "cairn_core_bridge/host_api.h"

#include <exception>
#include <utility>

#include "cairn_core_bridge/checked_access.h"
#include "cairn_core_bridge/envelopes.h"
#include "cairn_core_bridge/pigeon_codec.h"
#include "flutter/basic_message_channel.h"

namespace cairn_core_windows {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableValue;
using internal::BoolArgument;
using internal::CustomArgument;
using internal::ElementAt;
using internal::ListArgument;
using internal::StringArgument;

namespace {

using Reply = flutter::MessageReply<EncodableValue>;
using Channel = flutter::BasicMessageChannel<EncodableValue>;

// These texts are sent to the caller as they stand, so changing one changes the replies.
constexpr char kAppNameNull[] = "app_name_arg unexpectedly null.";
constexpr char kInitializeAppRequestNull[] = "initialize_app_request_arg unexpectedly null.";
constexpr char kEnabledNull[] = "enabled_arg unexpectedly null.";

std::string ChannelName(const char* name, const std::string& suffix) {
  // "x" with the suffix "b" becomes "x.b"; an empty suffix adds no dot.
  return suffix.empty() ? std::string(name) : std::string(name) + "." + suffix;
}

// Runs `body` so that no exception leaves the handler: a standard exception is answered with
// [its text, "Error", null]. Anything else thrown gets the same envelope with a fixed text,
// since an exception must never unwind into the messenger.
template <typename Body>
void Guarded(const Reply& reply, Body&& body) {
  // A body that has already replied must return and not throw, or the catch would reply a second
  // time.
  try {
    body();
  } catch (const std::exception& exception) {
    reply(WrapError(exception.what()));
  } catch (...) {
    reply(WrapError("Unknown exception"));
  }
}

// Installs `handler` on the channel `name` (with the suffix), or removes it when `installed`
// is false.
void Install(flutter::BinaryMessenger* messenger, const char* name, const std::string& suffix,
             bool installed, flutter::MessageHandler<EncodableValue> handler) {
  // The channel object can be local: the handler is stored with the messenger and stays there
  // after this function. The codec is used for each later message, so it has to be the long-lived
  // shared one.
  Channel channel(messenger, ChannelName(name, suffix), &GetPigeonCodec());
  channel.SetMessageHandler(installed ? std::move(handler) : nullptr);
}

// Element 0 of a request: the app name. Returns nullptr after replying when it is null.
const std::string* AppNameArgument(const EncodableList& args, const Reply& reply) {
  // An empty list throws here and is answered by Guarded. Null is tested before the kind because
  // StringArgument would report it as "bad variant access". The returned pointer points into
  // `args`.
  const EncodableValue& value = ElementAt(args, 0);
  if (value.IsNull()) {
    reply(WrapError(kAppNameNull));
    return nullptr;
  }
  return &StringArgument(value);
}

// The reply of an operation without a result.
std::function<void(std::optional<FlutterError>)> VoidResult(const Reply& reply) {
  // `reply` is captured by copy, so the callback still works if the operation finishes after the
  // handler has returned.
  return [reply](std::optional<FlutterError> error) {
    reply(error ? WrapError(*error) : WrapSuccess(EncodableValue()));
  };
}

// Both per-app setting operations take [app_name, enabled].
using SettingOperation = void (CairnAppHostApi::*)(
    const std::string&, bool, std::function<void(std::optional<FlutterError>)>);

flutter::MessageHandler<EncodableValue> SettingHandler(CairnAppHostApi* api,
                                                       SettingOperation operation) {
  // `operation` selects the method, so both settings share the same checks and error texts.
  return [api, operation](const EncodableValue& message, const Reply& reply) {
    Guarded(reply, [&] {
      const EncodableList& args = ListArgument(message);
      const std::string* app_name = AppNameArgument(args, reply);
      if (app_name == nullptr) return;
      const EncodableValue& enabled = ElementAt(args, 1);
      // Tested before BoolArgument, which would answer null with the text for a wrong kind.
      if (enabled.IsNull()) {
        reply(WrapError(kEnabledNull));
        return;
      }
      (api->*operation)(*app_name, BoolArgument(enabled), VoidResult(reply));
    });
  };
}

}  // namespace

const flutter::StandardMessageCodec& GetPigeonCodec() {
  return flutter::StandardMessageCodec::GetInstance(&PigeonInternalCodecSerializer::GetInstance());
}

CairnCoreHostApi::~CairnCoreHostApi() = default;

const flutter::StandardMessageCodec& CairnCoreHostApi::GetCodec() { return GetPigeonCodec(); }

// The qualified name is needed: a plain WrapError would find this member again and recurse without
// end.
EncodableValue CairnCoreHostApi::WrapError(std::string_view error_message) {
  return cairn_core_windows::WrapError(error_message);
}

EncodableValue CairnCoreHostApi::WrapError(const FlutterError& error) {
  return cairn_core_windows::WrapError(error);
}

void CairnCoreHostApi::SetUp(flutter::BinaryMessenger* binary_messenger, CairnCoreHostApi* api,
                             const std::string& message_channel_suffix) {
  // With a null api the lambdas below are still made, but Install drops them, so the null pointer
  // is not used.
  const bool installed = api != nullptr;
  Install(
      binary_messenger, kInitializeAppChannel, message_channel_suffix, installed,
      [api](const EncodableValue& message, const Reply& reply) {
        Guarded(reply, [&] {
          const EncodableList& args = ListArgument(message);
          const std::string* app_name = AppNameArgument(args, reply);
          if (app_name == nullptr) return;
          const EncodableValue& request = ElementAt(args, 1);
          if (request.IsNull()) {
            reply(cairn_core_windows::WrapError(kInitializeAppRequestNull));
            return;
          }
          // The name and the options refer into the decoded message, which does not outlive the
          // handler; an operation that finishes later needs its own copies.
          api->InitializeApp(
              *app_name, CustomArgument<CoreCairnOptions>(request),
              [reply](ErrorOr<CoreInitializeResponse> output) {
                if (output.has_error()) {
                  reply(cairn_core_windows::WrapError(output.error()));
                  return;
                }
                // The custom value makes the codec hand the response to the serializer, which
                // writes it under its type byte (0x82).
                reply(WrapSuccess(EncodableValue(CustomEncodableValue(std::move(output.value())))));
              });
        });
      });
  // The message is not read, so any payload that decodes gets the list, be it null, a list or a
  // string.
  Install(binary_messenger, kInitializeCoreChannel, message_channel_suffix, installed,
          [api](const EncodableValue&, const Reply& reply) {
            Guarded(reply, [&] {
              api->InitializeCore([reply](ErrorOr<EncodableList> output) {
                if (output.has_error()) {
                  reply(cairn_core_windows::WrapError(output.error()));
                  return;
                }
                // The list is itself the single result and so is nested in the envelope: no apps
                // gives [[]], not [].
                reply(WrapSuccess(EncodableValue(std::move(output.value()))));
              });
            });
          });
  Install(binary_messenger, kOptionsFromResourceChannel, message_channel_suffix, installed,
          [api](const EncodableValue&, const Reply& reply) {
            Guarded(reply, [&] {
              api->OptionsFromResource([reply](ErrorOr<CoreCairnOptions> output) {
                if (output.has_error()) {
                  reply(cairn_core_windows::WrapError(output.error()));
                  return;
                }
                reply(WrapSuccess(EncodableValue(CustomEncodableValue(std::move(output.value())))));
              });
            });
          });
}

CairnAppHostApi::~CairnAppHostApi() = default;

const flutter::StandardMessageCodec& CairnAppHostApi::GetCodec() { return GetPigeonCodec(); }

EncodableValue CairnAppHostApi::WrapError(std::string_view error_message) {
  return cairn_core_windows::WrapError(error_message);
}

EncodableValue CairnAppHostApi::WrapError(const FlutterError& error) {
  return cairn_core_windows::WrapError(error);
}

void CairnAppHostApi::SetUp(flutter::BinaryMessenger* binary_messenger, CairnAppHostApi* api,
                            const std::string& message_channel_suffix) {
  const bool installed = api != nullptr;
  Install(binary_messenger, kSetAutomaticDataCollectionEnabledChannel, message_channel_suffix,
          installed, SettingHandler(api, &CairnAppHostApi::SetAutomaticDataCollectionEnabled));
  Install(binary_messenger, kSetAutomaticResourceManagementEnabledChannel, message_channel_suffix,
          installed, SettingHandler(api, &CairnAppHostApi::SetAutomaticResourceManagementEnabled));
  // Only element 0 is read, so further elements are ignored and an empty list is refused.
  Install(binary_messenger, kDeleteChannel, message_channel_suffix, installed,
          [api](const EncodableValue& message, const Reply& reply) {
            Guarded(reply, [&] {
              const EncodableList& args = ListArgument(message);
              const std::string* app_name = AppNameArgument(args, reply);
              if (app_name == nullptr) return;
              api->Delete(*app_name, VoidResult(reply));
            });
          });
}

}  // namespace cairn_core_windows
