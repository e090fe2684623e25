#ifndef HEARTBEAT_HEARTBEAT_FILE_CODEC_H_
#define HEARTBEAT_HEARTBEAT_FILE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "heartbeat/stored_heartbeats.h"

namespace cairn {
namespace heartbeat {

// Conversion between a StoredHeartbeats record and the bytes of a heartbeat file (a flatbuffer
// with root table HeartbeatFile, no file identifier, no size prefix). Pure functions, no file
// system, safe from any thread.

// True when `size` bytes at `data` verify as a HeartbeatFile: maximum depth 64, at most
// 1000000 tables, alignment checked, no file identifier.
// REQUIRES: `data` is aligned to 4 bytes (any heap allocation is).
bool VerifyHeartbeatFile(const uint8_t* data, size_t size);

// Reads the record held by a heartbeat file's bytes. Bytes that do not verify (an empty buffer
// included) give an empty record. Elements naming the same agent merge into one list, in file
// order; an absent string reads as empty, an absent vector as empty.
// REQUIRES: `data` is aligned to 4 bytes.
StoredHeartbeats ParseHeartbeatFile(const uint8_t* data, size_t size);

// Builds a heartbeat file's bytes: last_date first, then for each agent in key order its agent
// string, date strings, dates vector and table, then the agents vector and the root table.
// last_date and agents are always present. The result always verifies.
std::string SerializeHeartbeatFile(const StoredHeartbeats& record);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_FILE_CODEC_H_
