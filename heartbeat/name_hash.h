#ifndef HEARTBEAT_NAME_HASH_H_
#define HEARTBEAT_NAME_HASH_H_

#include <cstdint>
#include <string>

namespace cairn {
namespace heartbeat {

// A stable 64-bit FNV-1a hash of `text` from `start` on, fed each UTF-16 code unit as two
// bytes, low byte first, as 16 lowercase hex digits. The same in every build and process, so
// names derived from it (the temporary files) agree between copies of the program.
inline std::u16string NameHash(const std::u16string& text, size_t start = 0) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = start; i < text.size(); ++i) {
    for (const unsigned byte : {text[i] & 0xFFu, (text[i] >> 8) & 0xFFu}) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
  }
  std::u16string hex(16, u'0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = u"0123456789abcdef"[hash & 0xF];
  return hex;
}

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_NAME_HASH_H_
