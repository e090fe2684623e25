// Feeds arbitrary bytes, as NUL-terminated text, to ParseJsonConfig. Logging is silenced so the
// fuzzer's output stays readable; every log call still formats its message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/app_options.h"
#include "app/json_config.h"
#include "logging/log.h"

namespace {

void DiscardLogLine(cairn::LogLevel /*level*/, const char* /*message*/, void* /*user_data*/) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    cairn::SetLogCallbackForTesting(&DiscardLogLine, nullptr);
    return true;
  }();
  (void)silenced;

  const std::string text(reinterpret_cast<const char*>(data), size);
  cairn::AppOptions options;
  cairn::ParseJsonConfig(text.c_str(), &options);
  return 0;
}
