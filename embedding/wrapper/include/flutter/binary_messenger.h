#ifndef EMBEDDING_WRAPPER_BINARY_MESSENGER_H_
#define EMBEDDING_WRAPPER_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Receives the answer to a message (or, from a handler, gives one). An empty answer is
// (nullptr, 0).
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;

// Handles one incoming message. `reply` sends the first answer it is given; later calls are
// dropped. It may be called after the handler returned, or never.
using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

// BinaryMessenger
//
// Sends bytes on named channels to the Dart side and routes the Dart side's messages to one
// handler per channel. Used on the main thread only. Owned by the engine side (a registrar);
// users hold a plain pointer.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends `message` on `channel`. `reply`, when set, runs at most once with the answer.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                    BinaryReply reply = nullptr) const = 0;

  // Installs `handler` as the one handler of `channel`; an empty handler removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_BINARY_MESSENGER_H_
