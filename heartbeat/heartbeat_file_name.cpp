/*
 * Maps an identifier to its file name and recognises names of that form; both use IsRemoved, so
 * whatever the builder returns passes the check.
 */
#include "heartbeat/heartbeat_file_name.h"

#include <cstring>

namespace cairn {
namespace heartbeat {
namespace {

bool IsRemoved(char c) {
  // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative, and being dropped, where
  // char is signed.
  return static_cast<unsigned char>(c) < 0x20 ||
         std::strchr(kRemovedIdentifierCharacters, c) != nullptr;
}

}  // namespace

std::string HeartbeatFileName(const std::string& identifier) {
  std::string name = kHeartbeatFilePrefix;
  name.reserve(name.size() + identifier.size());
  for (char c : identifier) {
    if (!IsRemoved(c)) name.push_back(c);
  }
  // Trimming follows removal because a dropped character can expose a space: "a ." becomes "a ",
  // then "a".
  const size_t prefix_length = std::strlen(kHeartbeatFilePrefix);
  while (name.size() > prefix_length && name.back() == ' ') name.pop_back();
  return name;
}

bool IsHeartbeatFileName(const std::string& name) {
  const size_t prefix_length = std::strlen(kHeartbeatFilePrefix);
  if (name.compare(0, prefix_length, kHeartbeatFilePrefix) != 0) return false;
  if (name.size() > prefix_length && name.back() == ' ') return false;
  for (size_t i = prefix_length; i < name.size(); ++i) {
    if (IsRemoved(name[i])) return false;
  }
  return true;
}

}  // namespace heartbeat
}  // namespace cairn
