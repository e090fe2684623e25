#ifndef EMBEDDING_ENGINE_ENGINE_OPTIONS_H_
#define EMBEDDING_ENGINE_ENGINE_OPTIONS_H_

#include <set>
#include <string>
#include <string_view>

namespace orvane_engine {

// Test options of the stand-in: behaviours a real engine may show that the stand-in does not
// show by default. Read from the environment when an engine is created; unset means the
// default behaviour.
struct EngineOptions {
  // STANDIN_FIRST_FRAME=early: the first frame is presented while the view controller is made,
  // before the host can set a next-frame callback, and the engine then makes no frame until the
  // host forces a redraw (an app that drew its first frame and went idle).
  bool early_first_frame = false;
  // STANDIN_CONSUME_MESSAGES: top-level window message numbers the engine consumes (result 0).
  std::set<unsigned> consumed_messages;
};

// Parses STANDIN_FIRST_FRAME: "early" sets the option; an empty value leaves the default. Any
// other value is an error: false, with the reason in *error.
bool ParseFirstFrameOption(std::string_view text, EngineOptions* options, std::string* error);

// Parses STANDIN_CONSUME_MESSAGES: message numbers separated by commas, each decimal or "0x"
// hexadecimal, spaces around them allowed, all below 0x10000 (the system's message range). On
// an error (an empty or bad entry) stores the numbers before it, returns false and says why in
// *error; the entries after it are not read.
bool ParseConsumedMessages(std::string_view text, EngineOptions* options, std::string* error);

// The options of the process environment. Bad values are reported on standard error
// ("engine: <variable>: <reason>") and the rest is used.
EngineOptions EngineOptionsFromEnvironment();

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_ENGINE_OPTIONS_H_
