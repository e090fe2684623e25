/*
 * Builds the reply lists: one element for a success, three for an error, so the receiver can tell
 * them apart by length.
 */
#include "cairn_core_bridge/envelopes.h"

#include <string>
#include <utility>

namespace cairn_core_windows {

using flutter::EncodableList;
using flutter::EncodableValue;

EncodableValue WrapSuccess(EncodableValue result) {
  EncodableList list;
  // Moved in with push_back because an initializer list would copy the result.
  list.push_back(std::move(result));
  return EncodableValue(std::move(list));
}

EncodableValue WrapError(std::string_view error_message) {
  return EncodableValue(EncodableList{EncodableValue(std::string(error_message)),
                                      EncodableValue("Error"), EncodableValue()});
}

EncodableValue WrapError(const FlutterError& error) {
  return EncodableValue(EncodableList{EncodableValue(error.code()), EncodableValue(error.message()),
                                      error.details()});
}

}  // namespace cairn_core_windows
