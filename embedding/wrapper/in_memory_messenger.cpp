#include "flutter/in_memory_messenger.h"

#include <memory>
#include <utility>

namespace flutter {
namespace testing {
namespace {

// The fate of one delivered message's reply, shared with the reply function, which may
// outlive both Deliver() and the messenger.
struct ReplyState {
  bool open = true;  // Until Deliver() returns.
  std::optional<std::vector<uint8_t>> reply;
};

}  // namespace

InMemoryMessenger::InMemoryMessenger() = default;
InMemoryMessenger::~InMemoryMessenger() = default;

std::optional<std::vector<uint8_t>> InMemoryMessenger::Deliver(
    const std::string& channel, const std::vector<uint8_t>& message) {
  auto found = handlers_.find(channel);
  if (found == handlers_.end()) return std::nullopt;
  // A copy: the handler may replace or remove itself while it runs.
  BinaryMessageHandler handler = found->second;
  auto state = std::make_shared<ReplyState>();
  auto dropped = dropped_replies_;
  BinaryReply reply = [state, dropped](const uint8_t* bytes, size_t size) {
    if (!state->open || state->reply.has_value()) {
      ++*dropped;
      return;
    }
    state->reply.emplace(bytes, bytes + size);
  };
  handler(message.data(), message.size(), std::move(reply));
  state->open = false;
  return std::move(state->reply);
}

bool InMemoryMessenger::HasHandler(const std::string& channel) const {
  return handlers_.count(channel) != 0;
}

void InMemoryMessenger::Send(const std::string& channel, const uint8_t* message,
                             size_t message_size, BinaryReply reply) const {
  sent_.push_back(SentMessage{channel, std::vector<uint8_t>(message, message + message_size),
                              std::move(reply)});
}

void InMemoryMessenger::SetMessageHandler(const std::string& channel,
                                          BinaryMessageHandler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

}  // namespace testing
}  // namespace flutter
