#ifndef CAIRN_CORE_BRIDGE_PIGEON_CODEC_H_
#define CAIRN_CORE_BRIDGE_PIGEON_CODEC_H_

#include <cstdint>

#include "flutter/standard_codec_serializer.h"

namespace cairn_core_windows {

// PigeonInternalCodecSerializer
//
// The standard serializer extended with the host API's two custom types: a custom value
// holding exactly a CoreCairnOptions is written as the byte 129 and its field list, one
// holding exactly a CoreInitializeResponse as 130 and its field list. Reading 129 or 130
// whose content is not a valid field list (not a list, too short, an element of the wrong
// kind) makes the message undecodable; nothing throws.
//
// One process-wide instance, made on first use (thread-safe) and destroyed at exit.
class PigeonInternalCodecSerializer : public flutter::StandardCodecSerializer {
 public:
  static constexpr uint8_t kCoreCairnOptionsType = 129;
  static constexpr uint8_t kCoreInitializeResponseType = 130;

  static const PigeonInternalCodecSerializer& GetInstance();

  void WriteValue(const flutter::EncodableValue& value,
                  flutter::ByteStreamWriter* stream) const override;

 protected:
  flutter::EncodableValue ReadValueOfType(uint8_t type,
                                          flutter::ByteStreamReader* stream) const override;

 private:
  // Writes and reads the two records field by field.
  class RecordIo;

  PigeonInternalCodecSerializer() = default;
};

}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_PIGEON_CODEC_H_
