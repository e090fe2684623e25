/*
 * Orders strings by their bytes as unsigned values, so 0x80 and above sort after ASCII even where
 * char is signed.
 */
#include "heartbeat/stored_heartbeats.h"

#include <algorithm>

namespace cairn {
namespace heartbeat {

bool BytewiseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace heartbeat
}  // namespace cairn
