#ifndef EMBEDDING_WRAPPER_ENCODABLE_VALUE_H_
#define EMBEDDING_WRAPPER_ENCODABLE_VALUE_H_

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

// CustomEncodableValue
//
// Holds one object of a class of the program's own inside an EncodableValue, so that a
// serializer subclass can write it under a type byte of its own. The held object is copied
// with the value. `type()` tells the object's exact class; `TryGet<T>()` gives access when
// the class matches exactly.
//
// Ordering and equality compare the identity of the held object (its address), not its
// content: two custom values are equal only when they are the same object. This keeps the
// ordering of EncodableValue total without knowing anything about the held classes.
class CustomEncodableValue {
 public:
  template <typename T,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, CustomEncodableValue>>>
  explicit CustomEncodableValue(T&& value) : value_(std::forward<T>(value)) {}

  CustomEncodableValue(const CustomEncodableValue&) = default;
  CustomEncodableValue(CustomEncodableValue&&) = default;
  CustomEncodableValue& operator=(const CustomEncodableValue&) = default;
  CustomEncodableValue& operator=(CustomEncodableValue&&) = default;

  // The exact class of the held object.
  const std::type_info& type() const noexcept { return value_.type(); }

  // The held object when its class is exactly T, else nullptr.
  template <typename T>
  const T* TryGet() const noexcept {
    return std::any_cast<T>(&value_);
  }

  operator const std::any&() const noexcept { return value_; }
  const std::any& value() const noexcept { return value_; }

  friend bool operator==(const CustomEncodableValue& a, const CustomEncodableValue& b) {
    return &a.value_ == &b.value_;
  }
  friend bool operator!=(const CustomEncodableValue& a, const CustomEncodableValue& b) {
    return !(a == b);
  }
  friend bool operator<(const CustomEncodableValue& a, const CustomEncodableValue& b) {
    return std::less<const std::any*>()(&a.value_, &b.value_);
  }

 private:
  std::any value_;
};

class EncodableValue;

// A list of values (type byte 12).
using EncodableList = std::vector<EncodableValue>;
// A map of values to values (type byte 13), ordered by EncodableValue's ordering.
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
// The alternatives of EncodableValue. Their order is the ordering between values of different
// kinds, and is part of the interface (std::get by index, index()).
using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap, CustomEncodableValue, std::vector<float>>;
}  // namespace internal

// EncodableValue
//
// One value of the standard message codec: null (std::monostate), bool, int32_t, int64_t,
// double, std::string, byte list, int32/int64/float64/float32 lists, EncodableList,
// EncodableMap, or a CustomEncodableValue. It is a std::variant, so std::get, std::get_if
// and std::holds_alternative work on it directly.
//
//   EncodableValue v(EncodableList{EncodableValue("a"), EncodableValue(1)});
//   const auto& list = std::get<EncodableList>(v);
//
// Ordering (used by EncodableMap): first by alternative index, then by content. Doubles and
// floats are ordered totally: numerically, -0 before +0, NaNs after every number and among
// themselves by bit pattern, so maps keyed by floating-point values stay consistent.
//
// A value is not thread-safe; distinct values may be used on distinct threads.
class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  EncodableValue() = default;

  // A C string becomes a std::string (and not a bool, as the plain conversion would).
  EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* string) {
    super::operator=(std::string(string));
    return *this;
  }

  EncodableValue(const EncodableValue&) = default;
  EncodableValue(EncodableValue&&) = default;
  EncodableValue& operator=(const EncodableValue&) = default;
  EncodableValue& operator=(EncodableValue&&) = default;

  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(*this); }

  // The value as a 64-bit integer when it holds int32_t or int64_t. REQUIRES: it holds one.
  int64_t LongValue() const {
    if (const int32_t* small = std::get_if<int32_t>(this)) return *small;
    return std::get<int64_t>(*this);
  }

  const super& variant() const noexcept { return *this; }

  friend bool operator<(const EncodableValue& a, const EncodableValue& b);
  friend bool operator==(const EncodableValue& a, const EncodableValue& b);
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }
  friend bool operator>(const EncodableValue& a, const EncodableValue& b) { return b < a; }
  friend bool operator<=(const EncodableValue& a, const EncodableValue& b) { return !(b < a); }
  friend bool operator>=(const EncodableValue& a, const EncodableValue& b) { return !(a < b); }
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_ENCODABLE_VALUE_H_
