#include "flutter/standard_message_codec.h"

#include <exception>
#include <map>
#include <mutex>

namespace flutter {

StandardMessageCodec::StandardMessageCodec(const StandardCodecSerializer* serializer)
    : serializer_(serializer) {}

StandardMessageCodec::~StandardMessageCodec() = default;

const StandardMessageCodec& StandardMessageCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  if (serializer == nullptr) serializer = &StandardCodecSerializer::GetInstance();
  // Process-wide and never destroyed, so codecs stay valid during static destruction.
  static std::mutex* mutex = new std::mutex();
  static auto* codecs = new std::map<const StandardCodecSerializer*, StandardMessageCodec*>();
  std::lock_guard<std::mutex> lock(*mutex);
  StandardMessageCodec*& codec = (*codecs)[serializer];
  if (codec == nullptr) codec = new StandardMessageCodec(serializer);
  return *codec;
}

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* message, size_t message_size) const {
  ByteStreamReader stream(message, message_size);
  try {
    EncodableValue value = serializer_->ReadValue(&stream);
    if (stream.has_error() || stream.remaining() != 0) return nullptr;
    return std::make_unique<EncodableValue>(std::move(value));
  } catch (const std::exception&) {
    // A serializer subclass that throws (or an allocation failure) makes the message
    // undecodable; nothing escapes to the messenger.
    return nullptr;
  }
}

std::unique_ptr<std::vector<uint8_t>> StandardMessageCodec::EncodeMessageInternal(
    const EncodableValue& message) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  {
    ByteStreamWriter stream(bytes.get());
    serializer_->WriteValue(message, &stream);
  }  // The writer cuts the vector to the message.
  return bytes;
}

}  // namespace flutter
