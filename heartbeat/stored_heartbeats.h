#ifndef HEARTBEAT_STORED_HEARTBEATS_H_
#define HEARTBEAT_STORED_HEARTBEATS_H_

#include <map>
#include <string>
#include <vector>

#include "platform/bytewise_less.h"

namespace cairn {
namespace heartbeat {

// StoredHeartbeats
//
// The content of one heartbeat file, passed by value.
//   last_date:      the date of the most recent heartbeat written ("%Y-%m-%d"), empty when none.
//   dates_by_agent: for each user agent, the days a heartbeat was logged under it, oldest first.
struct StoredHeartbeats {
  std::string last_date;
  std::map<std::string, std::vector<std::string>, BytewiseLess> dates_by_agent;

  bool operator==(const StoredHeartbeats& other) const {
    return last_date == other.last_date && dates_by_agent == other.dates_by_agent;
  }
  bool operator!=(const StoredHeartbeats& other) const { return !(*this == other); }
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_STORED_HEARTBEATS_H_
