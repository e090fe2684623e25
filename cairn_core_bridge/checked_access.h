#ifndef CAIRN_CORE_BRIDGE_CHECKED_ACCESS_H_
#define CAIRN_CORE_BRIDGE_CHECKED_ACCESS_H_

// Internal to the request glue: accessors that check the kind of a decoded argument and throw
// ArgumentError with the reply texts the host API promises. The texts are ours, so every
// build (whatever its standard library says) answers the same.

#include <cstddef>
#include <exception>
#include <string>

#include "flutter/encodable_value.h"

namespace cairn_core_windows {
namespace internal {

inline constexpr char kBadVariantAccess[] = "bad variant access";
inline constexpr char kInvalidVectorSubscript[] = "invalid vector subscript";
inline constexpr char kBadAnyCast[] = "Bad any_cast";

// An argument of the wrong kind or a missing argument. `text` is a string literal.
class ArgumentError : public std::exception {
 public:
  explicit ArgumentError(const char* text) : text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};

// Throws ArgumentError(kBadVariantAccess) unless `value` holds that kind.
const flutter::EncodableList& ListArgument(const flutter::EncodableValue& value);
const std::string& StringArgument(const flutter::EncodableValue& value);
bool BoolArgument(const flutter::EncodableValue& value);

// Throws ArgumentError(kInvalidVectorSubscript) when `list` has no element at `index`.
const flutter::EncodableValue& ElementAt(const flutter::EncodableList& list, size_t index);

// The object of exact class T held by a custom value. Throws kBadVariantAccess when `value` is
// not a custom value, kBadAnyCast when it holds an object of another class.
template <typename T>
const T& CustomArgument(const flutter::EncodableValue& value) {
  const auto* custom = std::get_if<flutter::CustomEncodableValue>(&value);
  if (custom == nullptr) throw ArgumentError(kBadVariantAccess);
  const T* object = custom->TryGet<T>();
  if (object == nullptr) throw ArgumentError(kBadAnyCast);
  return *object;
}

}  // namespace internal
}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_CHECKED_ACCESS_H_
