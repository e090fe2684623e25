/*
 * Turns a heartbeat record into flatbuffer bytes and back. Reading verifies the whole buffer
 * before it touches a field, because the generated accessors follow offsets without checking
 * bounds. Writing works from the leaves up: flatbuffers needs strings and vectors finished before
 * the table that refers to them is started.
 */
#include "heartbeat/heartbeat_file_codec.h"

#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "heartbeat/heartbeat_file_generated.h"

namespace cairn {
namespace heartbeat {
namespace {

// The root and each agent take one table apiece, so the table limit also bounds how many agents a
// readable file can hold.
constexpr flatbuffers::uoffset_t kMaxDepth = 64;
constexpr flatbuffers::uoffset_t kMaxTables = 1000000;
constexpr size_t kBuilderInitialSize = 1024;

std::string ToString(const flatbuffers::String* text) {
  return text == nullptr ? std::string() : text->str();
}

}  // namespace

bool VerifyHeartbeatFile(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return false;
  flatbuffers::Verifier verifier(data, size, kMaxDepth, kMaxTables, /*check_alignment=*/true);
  return fbs::VerifyHeartbeatFileBuffer(verifier);
}

StoredHeartbeats ParseHeartbeatFile(const uint8_t* data, size_t size) {
  StoredHeartbeats record;
  if (!VerifyHeartbeatFile(data, size)) return record;

  const fbs::HeartbeatFile* file = fbs::GetHeartbeatFile(data);
  record.last_date = ToString(file->last_date());
  const auto* agents = file->agents();
  // The last_date read above is kept even when the file has no agents vector.
  if (agents == nullptr) return record;
  for (const fbs::AgentDates* element : *agents) {
    // operator[] creates the agent's list even when the element holds no dates.
    std::vector<std::string>& dates = record.dates_by_agent[ToString(element->agent())];
    const auto* element_dates = element->dates();
    if (element_dates == nullptr) continue;
    for (const flatbuffers::String* date : *element_dates) dates.push_back(ToString(date));
  }
  return record;
}

std::string SerializeHeartbeatFile(const StoredHeartbeats& record) {
  flatbuffers::FlatBufferBuilder builder(kBuilderInitialSize);
  const auto last_date = builder.CreateString(record.last_date);

  std::vector<flatbuffers::Offset<fbs::AgentDates>> agents;
  agents.reserve(record.dates_by_agent.size());
  std::vector<flatbuffers::Offset<flatbuffers::String>> dates;
  for (const auto& entry : record.dates_by_agent) {
    const auto agent = builder.CreateString(entry.first);
    // The vector is shared by all agents to reuse its memory; without this clear, an agent would
    // also get the dates of those before it.
    dates.clear();
    for (const std::string& date : entry.second) dates.push_back(builder.CreateString(date));
    const auto dates_vector = builder.CreateVector(dates);
    agents.push_back(fbs::CreateAgentDates(builder, agent, dates_vector));
  }
  const auto agents_vector = builder.CreateVector(agents);
  builder.Finish(fbs::CreateHeartbeatFile(builder, last_date, agents_vector));

  // The explicit size matters: the buffer contains zero bytes, at which a C-string copy would
  // stop.
  return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

}  // namespace heartbeat
}  // namespace cairn
