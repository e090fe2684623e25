#ifndef EMBEDDING_WRAPPER_BASIC_MESSAGE_CHANNEL_H_
#define EMBEDDING_WRAPPER_BASIC_MESSAGE_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flutter/binary_messenger.h"
#include "flutter/message_codec.h"

namespace flutter {

// Sends the answer to a message, encoded with the channel's codec. Only the first answer
// reaches the sender.
template <typename T>
using MessageReply = std::function<void(const T& reply)>;

// Handles one decoded message of a channel and answers it through `reply` (now or later).
template <typename T>
using MessageHandler = std::function<void(const T& message, const MessageReply<T>& reply)>;

// BasicMessageChannel
//
// A named channel on a BinaryMessenger whose messages are values of T, translated by a
// MessageCodec<T>. The channel object is a light handle: the handler it installs lives in the
// messenger and keeps working after the channel object is gone.
//
// Incoming messages:
// - zero bytes ("no value") reach the handler as a default-constructed T (null for
//   EncodableValue);
// - bytes the codec cannot decode never reach the handler: the channel writes
//   "Unable to decode message on channel <name>" and an end of line to std::cerr and sends an
//   empty reply.
//
// Main thread only (as the messenger). The messenger and the codec must outlive the installed
// handler.
template <typename T>
class BasicMessageChannel {
 public:
  BasicMessageChannel(BinaryMessenger* messenger, std::string name, const MessageCodec<T>* codec)
      : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

  BasicMessageChannel(const BasicMessageChannel&) = delete;
  BasicMessageChannel& operator=(const BasicMessageChannel&) = delete;

  const std::string& name() const { return name_; }

  // Sends `message`; `reply`, when set, gets the raw answer at most once.
  void Send(const T& message, BinaryReply reply = nullptr) const {
    std::unique_ptr<std::vector<uint8_t>> bytes = codec_->EncodeMessage(message);
    messenger_->Send(name_, bytes->data(), bytes->size(), std::move(reply));
  }

  // Installs `handler` as the channel's one handler; an empty handler removes it.
  void SetMessageHandler(const MessageHandler<T>& handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MessageCodec<T>* codec = codec_;
    std::string name = name_;
    messenger_->SetMessageHandler(
        name_, [handler, codec, name](const uint8_t* message, size_t message_size,
                                      BinaryReply binary_reply) {
          MessageReply<T> reply = [codec, binary_reply](const T& value) {
            std::unique_ptr<std::vector<uint8_t>> bytes = codec->EncodeMessage(value);
            binary_reply(bytes->data(), bytes->size());
          };
          if (message_size == 0) {
            handler(T(), reply);
            return;
          }
          std::unique_ptr<T> value = codec->DecodeMessage(message, message_size);
          if (!value) {
            std::cerr << "Unable to decode message on channel " << name << std::endl;
            binary_reply(nullptr, 0);
            return;
          }
          handler(*value, reply);
        });
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MessageCodec<T>* codec_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_BASIC_MESSAGE_CHANNEL_H_
