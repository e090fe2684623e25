#ifndef EMBEDDING_WRAPPER_STANDARD_MESSAGE_CODEC_H_
#define EMBEDDING_WRAPPER_STANDARD_MESSAGE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "flutter/encodable_value.h"
#include "flutter/message_codec.h"
#include "flutter/standard_codec_serializer.h"

namespace flutter {

// StandardMessageCodec
//
// The standard message codec over EncodableValue: a message is exactly one value written by a
// StandardCodecSerializer. A message is undecodable (DecodeMessage returns nullptr) when its
// value is malformed or when bytes are left over after it.
//
// There is one codec per serializer, kept process-wide:
//
//   const auto& codec = StandardMessageCodec::GetInstance(&MySerializer::GetInstance());
//
// Codecs are immutable and may be used from any thread.
class StandardMessageCodec : public MessageCodec<EncodableValue> {
 public:
  // The codec of `serializer` (the base serializer when nullptr), made on first request and
  // never destroyed. `serializer` must outlive every use of the codec. Thread-safe.
  static const StandardMessageCodec& GetInstance(
      const StandardCodecSerializer* serializer = nullptr);

  ~StandardMessageCodec() override;

  StandardMessageCodec(const StandardMessageCodec&) = delete;
  StandardMessageCodec& operator=(const StandardMessageCodec&) = delete;

  const StandardCodecSerializer& serializer() const { return *serializer_; }

 protected:
  std::unique_ptr<EncodableValue> DecodeMessageInternal(const uint8_t* message,
                                                        size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(
      const EncodableValue& message) const override;

 private:
  explicit StandardMessageCodec(const StandardCodecSerializer* serializer);

  const StandardCodecSerializer* serializer_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_STANDARD_MESSAGE_CODEC_H_
