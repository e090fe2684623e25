#ifndef HEARTBEAT_HEARTBEAT_JSON_H_
#define HEARTBEAT_HEARTBEAT_JSON_H_

#include <string>

#include "heartbeat/stored_heartbeats.h"

namespace cairn {
namespace heartbeat {

// Appends `text` to `out` as a JSON string literal in double quotes. Printable ASCII (space to
// tilde) stands as it is, except `"` and `\`, which get a backslash. Backspace, form feed, line
// feed, carriage return and tab become \b \f \n \r \t; every other code point becomes \uXXXX
// (uppercase hex; a surrogate pair of escapes above U+FFFF). A byte that does not start a
// well-formed UTF-8 sequence (shortest form, no surrogates, at most U+10FFFF) becomes \xHH and
// the next byte is looked at afresh.
void AppendJsonString(const std::string& text, std::string* out);

// The compact JSON document of a record's heartbeats, without any whitespace:
//   {"heartbeats":[{"agent":"...","dates":["...",...]},...],"version":"2"}
// one object per agent in key order, dates in stored order. last_date is not part of it.
std::string BuildHeartbeatJson(const StoredHeartbeats& record);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_JSON_H_
