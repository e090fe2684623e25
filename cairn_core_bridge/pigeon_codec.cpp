#include "cairn_core_bridge/pigeon_codec.h"

#include <optional>
#include <utility>

#include "cairn_core_bridge/messages.h"

namespace cairn_core_windows {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableValue;

namespace {

// Reads the field list of a custom record and builds the record with `from_list`; on any
// mismatch fails the stream and returns null.
template <typename Record>
EncodableValue ReadRecord(const flutter::StandardCodecSerializer& serializer,
                          flutter::ByteStreamReader* stream) {
  EncodableValue content = serializer.ReadValue(stream);
  const auto* list = std::get_if<EncodableList>(&content);
  std::optional<Record> record;
  if (!stream->has_error() && list != nullptr) record = Record::FromEncodableList(*list);
  if (!record) {
    stream->SetError();
    return EncodableValue();
  }
  return EncodableValue(CustomEncodableValue(std::move(*record)));
}

}  // namespace

const PigeonInternalCodecSerializer& PigeonInternalCodecSerializer::GetInstance() {
  static const PigeonInternalCodecSerializer instance;
  return instance;
}

void PigeonInternalCodecSerializer::WriteValue(const EncodableValue& value,
                                               flutter::ByteStreamWriter* stream) const {
  if (const auto* custom = std::get_if<CustomEncodableValue>(&value)) {
    if (const auto* options = custom->TryGet<CoreCairnOptions>()) {
      stream->WriteByte(kCoreCairnOptionsType);
      WriteValue(EncodableValue(options->ToEncodableList()), stream);
      return;
    }
    if (const auto* response = custom->TryGet<CoreInitializeResponse>()) {
      stream->WriteByte(kCoreInitializeResponseType);
      WriteValue(EncodableValue(response->ToEncodableList()), stream);
      return;
    }
  }
  flutter::StandardCodecSerializer::WriteValue(value, stream);
}

EncodableValue PigeonInternalCodecSerializer::ReadValueOfType(
    uint8_t type, flutter::ByteStreamReader* stream) const {
  switch (type) {
    case kCoreCairnOptionsType:
      return ReadRecord<CoreCairnOptions>(*this, stream);
    case kCoreInitializeResponseType:
      return ReadRecord<CoreInitializeResponse>(*this, stream);
    default:
      return flutter::StandardCodecSerializer::ReadValueOfType(type, stream);
  }
}

}  // namespace cairn_core_windows
