#include "flutter/encodable_value.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace flutter {
namespace {

// Total order on floating-point numbers: numerically, -0 before +0, NaNs last and among
// themselves by bit pattern. A plain `<` is not a strict weak ordering once NaN is involved,
// which would corrupt maps keyed by such values.
template <typename F>
bool FloatLess(F a, F b) {
  bool a_nan = std::isnan(a);
  bool b_nan = std::isnan(b);
  if (a_nan || b_nan) {
    if (!a_nan) return true;
    if (!b_nan) return false;
    using Bits = std::conditional_t<sizeof(F) == 8, uint64_t, uint32_t>;
    Bits a_bits;
    Bits b_bits;
    std::memcpy(&a_bits, &a, sizeof(F));
    std::memcpy(&b_bits, &b, sizeof(F));
    return a_bits < b_bits;
  }
  if (a < b) return true;
  if (b < a) return false;
  return std::signbit(a) && !std::signbit(b);
}

template <typename F>
bool FloatVectorLess(const std::vector<F>& a, const std::vector<F>& b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    if (FloatLess(a[i], b[i])) return true;
    if (FloatLess(b[i], a[i])) return false;
  }
  return a.size() < b.size();
}

struct LessVisitor {
  template <typename T>
  bool operator()(const T& a, const T& b) const {
    if constexpr (std::is_same_v<T, std::monostate>) {
      return false;
    } else if constexpr (std::is_same_v<T, double>) {
      return FloatLess(a, b);
    } else if constexpr (std::is_same_v<T, std::vector<double>> ||
                         std::is_same_v<T, std::vector<float>>) {
      return FloatVectorLess(a, b);
    } else {
      // Lists and maps compare lexicographically with EncodableValue's own operator<.
      return a < b;
    }
  }
  template <typename A, typename B>
  bool operator()(const A&, const B&) const {
    return false;  // Unreachable: indices are compared first.
  }
};

}  // namespace

bool operator<(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return a.index() < b.index();
  // The usual map key, compared without the visitor's dispatch.
  if (const auto* a_string = std::get_if<std::string>(&a)) {
    return *a_string < *std::get_if<std::string>(&b);
  }
  return std::visit(LessVisitor(), a.variant(), b.variant());
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  return a.variant() == b.variant();
}

}  // namespace flutter
