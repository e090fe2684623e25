#include "heartbeat/heartbeat_file_name.h"

#include <cstring>

namespace cairn {
namespace heartbeat {
namespace {

bool IsRemoved(char c) {
  return c != '\0' && std::strchr(kRemovedIdentifierCharacters, c) != nullptr;
}

}  // namespace

std::string HeartbeatFileName(const std::string& identifier) {
  std::string name = kHeartbeatFilePrefix;
  name.reserve(name.size() + identifier.size());
  for (char c : identifier) {
    if (!IsRemoved(c)) name.push_back(c);
  }
  return name;
}

bool IsHeartbeatFileName(const std::string& name) {
  const size_t prefix_length = std::strlen(kHeartbeatFilePrefix);
  if (name.compare(0, prefix_length, kHeartbeatFilePrefix) != 0) return false;
  for (size_t i = prefix_length; i < name.size(); ++i) {
    if (IsRemoved(name[i])) return false;
  }
  return true;
}

}  // namespace heartbeat
}  // namespace cairn
