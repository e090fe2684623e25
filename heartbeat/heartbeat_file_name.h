#ifndef HEARTBEAT_HEARTBEAT_FILE_NAME_H_
#define HEARTBEAT_HEARTBEAT_FILE_NAME_H_

#include <string>

namespace cairn {
namespace heartbeat {

// Every heartbeat file's name starts with this.
inline constexpr char kHeartbeatFilePrefix[] = "heartbeats-";

// The characters removed from an identifier to make a file name: they cannot (or should not)
// appear in a file name on some platform. The dot among them means a heartbeat file's name
// never holds one. Control characters (0x00 to 0x1F), which Windows refuses in a name, are
// removed as well.
inline constexpr char kRemovedIdentifierCharacters[] = "/\\?%*:|\"<>.,;=";

// "heartbeats-" followed by `identifier` without kRemovedIdentifierCharacters and control
// characters, and without the spaces that then end it. Windows drops trailing spaces (and dots)
// from a name it is given in plain form, and takes the extended-length form the store uses as
// it is: trimming here keeps the file every earlier version opened on Windows, and gives the
// same file name for one identifier in every build. Every name Windows accepts as it is keeps
// its file name.
std::string HeartbeatFileName(const std::string& identifier);

// True when `name` (a file name without folder) is one that HeartbeatFileName can produce:
// the prefix, then none of the removed characters, not ending in a space after the prefix.
// The store's temporary files (".hbtmp-...", and "heartbeats-<name>.tmp-<pid>-<n>" of earlier
// versions) are not.
bool IsHeartbeatFileName(const std::string& name);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_FILE_NAME_H_
