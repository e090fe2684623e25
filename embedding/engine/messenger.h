#ifndef EMBEDDING_ENGINE_MESSENGER_H_
#define EMBEDDING_ENGINE_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flutter_windows.h"

namespace orvane_engine {

class Engine;

// Messenger
//
// The channel hub between the host and the Dart side of one engine: the host's handler per
// channel, messages from the Dart side to those handlers, the answers the host gives, and the
// host's messages to the Dart side (handed to the engine).
//
// Reference counted: the engine holds one reference until it shuts down; every AddRef (a reply
// closure of the host, for instance) holds another. After the engine has shut down the messenger
// is unavailable: it keeps no handlers, sends nothing and drops every answer, and lives on until
// its last reference is released.
//
// Answers: each message delivered to a handler gets a response handle carrying a number that is
// never reused. The first answer for a handle is delivered; a second one, one for a handle this
// messenger never gave out, and any answer after the engine has gone are dropped. The handle is
// never dereferenced, so a stale handle is harmless.
//
// Main thread only.
class Messenger {
 public:
  // Receives the host's answer to a message from the Dart side.
  using ResponseSink = std::function<void(std::vector<uint8_t> response)>;

  // The engine's own reference is the first one.
  explicit Messenger(Engine* engine) : engine_(engine) {}

  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  void AddRef() { ++references_; }
  // Frees the messenger when this was the last reference.
  void Release();

  bool IsAvailable() const { return engine_ != nullptr; }

  // The engine has shut down: forget the handlers and the unanswered messages.
  void Detach();

  // ---- Host side ----

  // Sets, or with a null callback clears, the handler of `channel`. Ignored once unavailable.
  void SetCallback(const std::string& channel, FlutterDesktopMessageCallback callback,
                   void* user_data);

  // Hands a message for the Dart side to the engine. False when the engine is not running.
  bool Send(const std::string& channel, const uint8_t* message, size_t size,
            FlutterDesktopBinaryReply reply, void* user_data);

  // Delivers the host's answer for `handle` (see the class comment for what is dropped).
  void SendResponse(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data,
                    size_t size);

  // ---- Dart side ----

  // Calls the handler of `channel` with `message`; `sink` later receives the answer, at most
  // once. Returns false, without calling anything, when the channel has no handler or the
  // messenger is unavailable. The handler may do anything, including shutting the engine down;
  // nothing of the messenger is touched after it returns.
  bool Deliver(const std::string& channel, const std::vector<uint8_t>& message, ResponseSink sink);

 private:
  struct Handler {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };

  ~Messenger() = default;

  Engine* engine_;  // null once the engine has shut down
  int references_ = 1;
  std::map<std::string, Handler> handlers_;
  std::map<uint64_t, ResponseSink> unanswered_;
  uint64_t next_response_id_ = 1;
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_MESSENGER_H_
