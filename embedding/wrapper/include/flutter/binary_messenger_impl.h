#ifndef EMBEDDING_WRAPPER_BINARY_MESSENGER_IMPL_H_
#define EMBEDDING_WRAPPER_BINARY_MESSENGER_IMPL_H_

#include <flutter_windows.h>

#include <map>
#include <string>

#include "flutter/binary_messenger.h"

namespace flutter {

// BinaryMessengerImpl
//
// The BinaryMessenger over the engine's C messenger. Several of these may share one C messenger
// (the engine's and each registrar's); the C messenger keeps one handler per channel, so the
// last one set for a channel wins.
//
// Replies given to handlers: the first call sends the answer, later calls are dropped, and a
// call after the engine has shut down is dropped too. Each reply function holds a reference to
// the C messenger (AddRef/Release), so it may be kept and called after this object, or the
// engine, is gone.
//
// Does not own the C messenger. Main thread only. Must outlive the handlers it installed, or
// clear them (the engine drops all handlers when it shuts down).
class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef messenger) : messenger_(messenger) {}
  ~BinaryMessengerImpl() override = default;

  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  // `reply` runs at most once, on the main thread from the message loop; never when the engine
  // is not running or shuts down first.
  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  FlutterDesktopMessengerRef GetMessenger() const { return messenger_; }

 private:
  static void ForwardToHandler(FlutterDesktopMessengerRef messenger,
                               const FlutterDesktopMessage* message, void* user_data);

  FlutterDesktopMessengerRef messenger_;
  std::map<std::string, BinaryMessageHandler> handlers_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_BINARY_MESSENGER_IMPL_H_
