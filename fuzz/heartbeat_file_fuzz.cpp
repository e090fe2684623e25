// Arbitrary bytes as a heartbeat file's content: whatever reads back must write back into a
// file that verifies and reads back as the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/stored_heartbeats.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cairn::heartbeat::ParseHeartbeatFile;
  using cairn::heartbeat::SerializeHeartbeatFile;
  using cairn::heartbeat::StoredHeartbeats;
  using cairn::heartbeat::VerifyHeartbeatFile;

  // The storage reads a file into a heap buffer; copy so that alignment is the same.
  const std::vector<uint8_t> content(data, data + size);
  const StoredHeartbeats record = ParseHeartbeatFile(content.data(), content.size());
  if (!VerifyHeartbeatFile(content.data(), content.size())) Check(record == StoredHeartbeats());

  const std::string written = SerializeHeartbeatFile(record);
  const std::vector<uint8_t> rewritten(written.begin(), written.end());
  Check(VerifyHeartbeatFile(rewritten.data(), rewritten.size()));
  Check(ParseHeartbeatFile(rewritten.data(), rewritten.size()) == record);
  return 0;
}
