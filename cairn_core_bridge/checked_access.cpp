/*
 * Gives the request glue typed access to decoded values and turns a wrong kind or a missing
 * element into an ArgumentError. The returned references point into the value passed in and must
 * not outlive it.
 */
#include "cairn_core_bridge/checked_access.h"

namespace cairn_core_windows {
namespace internal {
namespace {

template <typename T>
const T& Demand(const flutter::EncodableValue& value) {
  const T* held = std::get_if<T>(&value);
  if (held == nullptr) throw ArgumentError(kBadVariantAccess);
  return *held;
}

}  // namespace

const flutter::EncodableList& ListArgument(const flutter::EncodableValue& value) {
  return Demand<flutter::EncodableList>(value);
}

const std::string& StringArgument(const flutter::EncodableValue& value) {
  return Demand<std::string>(value);
}

bool BoolArgument(const flutter::EncodableValue& value) { return Demand<bool>(value); }

const flutter::EncodableValue& ElementAt(const flutter::EncodableList& list, size_t index) {
  // Checked here because operator[] does not promise to check the index.
  if (index >= list.size()) throw ArgumentError(kInvalidVectorSubscript);
  return list[index];
}

}  // namespace internal
}  // namespace cairn_core_windows
