/*
 * Routes messages between the host and the engine using two tables: handlers by channel name, and
 * response sinks by number. Deliver stores the sink under a fresh number and gives the host that
 * number as its response handle; SendResponse turns the handle back into the number and runs the
 * sink. Detach empties both tables and nulls the engine pointer, which registering, sending,
 * delivering and answering check first.
 */
#include "messenger.h"

#include <utility>

#include "engine.h"

namespace orvane_engine {
namespace {

// Response handles are numbers in pointer form; they are compared, never dereferenced.
const FlutterDesktopMessageResponseHandle* HandleFromId(uint64_t id) {
  return reinterpret_cast<const FlutterDesktopMessageResponseHandle*>(static_cast<uintptr_t>(id));
}

uint64_t IdFromHandle(const FlutterDesktopMessageResponseHandle* handle) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

void Messenger::Release() {
  if (--references_ == 0) delete this;
}

void Messenger::Detach() {
  engine_ = nullptr;
  handlers_.clear();
  unanswered_.clear();
}

void Messenger::SetCallback(const std::string& channel, FlutterDesktopMessageCallback callback,
                            void* user_data) {
  if (engine_ == nullptr) return;
  if (callback == nullptr) {
    handlers_.erase(channel);
  } else {
    handlers_[channel] = Handler{callback, user_data};
  }
}

bool Messenger::Send(const std::string& channel, const uint8_t* message, size_t size,
                     FlutterDesktopBinaryReply reply, void* user_data) {
  if (engine_ == nullptr) return false;
  return engine_->ReceiveFromHost(channel, message, size, reply, user_data);
}

void Messenger::SendResponse(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data,
                             size_t size) {
  if (engine_ == nullptr) return;
  const auto found = unanswered_.find(IdFromHandle(handle));
  if (found == unanswered_.end()) return;
  ResponseSink sink = std::move(found->second);
  // Erased before the sink runs, so a second answer made from inside the sink finds nothing, and a
  // Detach from there cannot destroy the running function.
  unanswered_.erase(found);
  sink(size == 0 || data == nullptr ? std::vector<uint8_t>()
                                    : std::vector<uint8_t>(data, data + size));
}

bool Messenger::Deliver(const std::string& channel, const std::vector<uint8_t>& message,
                        ResponseSink sink) {
  if (engine_ == nullptr) return false;
  const auto found = handlers_.find(channel);
  if (found == handlers_.end()) return false;
  // A copy, since the callback may clear its own channel or detach the messenger, which would
  // invalidate the map entry.
  const Handler handler = found->second;
  const uint64_t id = next_response_id_++;
  // Stored before the callback, so the host can answer from inside it.
  unanswered_.emplace(id, std::move(sink));
  FlutterDesktopMessage delivered = {};
  delivered.struct_size = sizeof delivered;
  delivered.channel = channel.c_str();
  delivered.message = message.empty() ? nullptr : message.data();
  delivered.message_size = message.size();
  delivered.response_handle = HandleFromId(id);
  handler.callback(reinterpret_cast<FlutterDesktopMessengerRef>(this), &delivered,
                   handler.user_data);
  return true;
}

}  // namespace orvane_engine
