#ifndef EMBEDDING_WRAPPER_IN_MEMORY_MESSENGER_H_
#define EMBEDDING_WRAPPER_IN_MEMORY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flutter/binary_messenger.h"

namespace flutter {
namespace testing {

// InMemoryMessenger
//
// A BinaryMessenger that plays the engine's part in tests: the test delivers bytes to a
// channel's handler as the Dart side would, and sees the reply; messages the code under test
// sends are recorded.
//
// Replies follow the engine's rule: the first reply to a delivered message is kept, every
// later one is dropped (and counted in dropped_reply_count()). A reply given after Deliver()
// returned is dropped as well: in this system every handler answers before it returns.
//
// Single-threaded (the main thread of the test). Handlers may change the handler table while
// they run (including removing themselves).
class InMemoryMessenger : public BinaryMessenger {
 public:
  // One message sent by the code under test.
  struct SentMessage {
    std::string channel;
    std::vector<uint8_t> message;
    BinaryReply reply;  // May be empty.
  };

  InMemoryMessenger();
  ~InMemoryMessenger() override;

  InMemoryMessenger(const InMemoryMessenger&) = delete;
  InMemoryMessenger& operator=(const InMemoryMessenger&) = delete;

  // Delivers `message` to the handler of `channel` and returns the first reply it gave before
  // returning: the reply's bytes (an empty vector for an empty reply), or std::nullopt when
  // the channel has no handler or the handler gave no reply.
  std::optional<std::vector<uint8_t>> Deliver(const std::string& channel,
                                              const std::vector<uint8_t>& message);

  bool HasHandler(const std::string& channel) const;

  // Messages passed to Send(), oldest first.
  const std::vector<SentMessage>& sent_messages() const { return sent_; }

  // Replies that were dropped because the message had already been answered, or because they
  // came after Deliver() returned.
  size_t dropped_reply_count() const { return *dropped_replies_; }

  // BinaryMessenger:
  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  std::map<std::string, BinaryMessageHandler> handlers_;
  mutable std::vector<SentMessage> sent_;
  std::shared_ptr<size_t> dropped_replies_ = std::make_shared<size_t>(0);
};

}  // namespace testing
}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_IN_MEMORY_MESSENGER_H_
