#ifndef PLATFORM_BYTEWISE_LESS_H_
#define PLATFORM_BYTEWISE_LESS_H_

#include <cstddef>
#include <cstring>
#include <string>

namespace cairn {

// BytewiseLess
//
// Orders strings by their bytes taken as unsigned values, a prefix before the longer string.
// This is the order of every name-keyed table of the system (libraries, apps, user agents);
// spelling it out keeps that order independent of the signedness of `char`.
struct BytewiseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
  }
};

}  // namespace cairn

#endif  // PLATFORM_BYTEWISE_LESS_H_
