/*
 * Connects C++ message handlers and reply callbacks to the engine's C messenger functions.
 * Incoming messages arrive at one static callback, which finds the handler by channel name and
 * hands it a reply function. Outgoing messages that want an answer carry a heap-allocated callback
 * through the C interface as a plain pointer.
 */
#include "flutter/binary_messenger_impl.h"

#include <memory>
#include <utility>

namespace flutter {
namespace {

void RunReply(const uint8_t* data, size_t data_size, void* user_data) {
  // Takes back ownership of the callback allocated in Send, so it is freed after this one run,
  // even if it throws.
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  (*reply)(data, data_size);
}

// The reply function for one incoming message (see the class comment).
BinaryReply MakeReply(FlutterDesktopMessengerRef messenger,
                      const FlutterDesktopMessageResponseHandle* handle) {
  // The added reference keeps the messenger object valid for as long as a copy of the reply
  // exists, even after the engine has shut down.
  std::shared_ptr<FlutterDesktopMessenger> held(FlutterDesktopMessengerAddRef(messenger),
                                                &FlutterDesktopMessengerRelease);
  // Shared because std::function is copyable: once one copy has replied, calls through the others
  // do nothing.
  auto replied = std::make_shared<bool>(false);
  return [held, handle, replied](const uint8_t* reply, size_t reply_size) {
    if (*replied) return;
    *replied = true;
    if (!FlutterDesktopMessengerIsAvailable(held.get())) return;
    FlutterDesktopMessengerSendResponse(held.get(), handle, reply, reply_size);
  };
}

}  // namespace

void BinaryMessengerImpl::Send(const std::string& channel, const uint8_t* message,
                               size_t message_size, BinaryReply reply) const {
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  auto* pending = new BinaryReply(std::move(reply));
  // On success RunReply frees `pending`. A refused send must not run RunReply as well, or the
  // callback would be deleted twice.
  if (!FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                            &RunReply, pending)) {
    delete pending;
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    return;
  }
  handlers_[channel] = std::move(handler);
  // The engine keeps `this` as a raw pointer, so this object must stay at the same address while
  // the callback is registered.
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), &ForwardToHandler, this);
}

void BinaryMessengerImpl::ForwardToHandler(FlutterDesktopMessengerRef messenger,
                                           const FlutterDesktopMessage* message,
                                           void* user_data) {
  auto* self = static_cast<BinaryMessengerImpl*>(user_data);
  // Made before the lookup so that a channel without a handler still gets an empty answer and the
  // sender is not left waiting.
  BinaryReply reply = MakeReply(messenger, message->response_handle);
  const auto found = self->handlers_.find(message->channel);
  if (found == self->handlers_.end()) {
    reply(nullptr, 0);
    return;
  }
  // A copy: the handler may replace or clear itself while it runs.
  const BinaryMessageHandler handler = found->second;
  handler(message->message, message->message_size, std::move(reply));
}

}  // namespace flutter
