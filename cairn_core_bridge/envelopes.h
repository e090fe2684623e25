#ifndef CAIRN_CORE_BRIDGE_ENVELOPES_H_
#define CAIRN_CORE_BRIDGE_ENVELOPES_H_

#include <string_view>

#include "cairn_core_bridge/messages.h"
#include "flutter/encodable_value.h"

namespace cairn_core_windows {

// Reply envelopes of the host API.

// The success envelope: [result]; [null] for an operation without a result.
flutter::EncodableValue WrapSuccess(flutter::EncodableValue result);

// The error envelope for a caught exception or a refused argument: [text, "Error", null].
flutter::EncodableValue WrapError(std::string_view error_message);

// The error envelope of an operation's error: [code, message, details].
flutter::EncodableValue WrapError(const FlutterError& error);

}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_ENVELOPES_H_
