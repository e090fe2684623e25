#ifndef EMBEDDING_WRAPPER_MESSAGE_CODEC_H_
#define EMBEDDING_WRAPPER_MESSAGE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flutter {

// MessageCodec
//
// Translates between values of type T and the bytes of one channel message.
//
// DecodeMessage returns nullptr when the bytes hold no value: for an empty message (zero
// bytes, "no value") and for a message that cannot be decoded. Callers that need to tell the
// two apart check the size first (zero bytes is never an error). Decoding never throws.
//
// Implementations are immutable and may be shared between threads.
template <typename T>
class MessageCodec {
 public:
  MessageCodec() = default;
  virtual ~MessageCodec() = default;

  MessageCodec(const MessageCodec&) = delete;
  MessageCodec& operator=(const MessageCodec&) = delete;

  std::unique_ptr<T> DecodeMessage(const uint8_t* message, size_t message_size) const {
    if (message_size == 0) return nullptr;
    return DecodeMessageInternal(message, message_size);
  }

  std::unique_ptr<T> DecodeMessage(const std::vector<uint8_t>& message) const {
    return DecodeMessage(message.data(), message.size());
  }

  // Returns the encoded bytes; never nullptr.
  std::unique_ptr<std::vector<uint8_t>> EncodeMessage(const T& message) const {
    return EncodeMessageInternal(message);
  }

 protected:
  // REQUIRES: message_size > 0.
  virtual std::unique_ptr<T> DecodeMessageInternal(const uint8_t* message,
                                                   size_t message_size) const = 0;
  virtual std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(const T& message) const = 0;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_MESSAGE_CODEC_H_
