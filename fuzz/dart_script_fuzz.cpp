// Feeds arbitrary text to the script parser of the engine stand-in. Every line must end up
// either as a command or as an error naming the file and line; a parsed command must carry a
// line number inside the text, and a send's message must survive a hex round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dart_script.h"
#include "hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orvane_engine::ParsedScript script = orvane_engine::ParseScript(text, "fuzz.script");

  size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  for (const orvane_engine::ScriptCommand& command : script.commands) {
    if (command.line < 1 || static_cast<size_t>(command.line) > lines) std::abort();
    if (command.kind == orvane_engine::ScriptCommand::Kind::kSend) {
      std::vector<uint8_t> again;
      const std::string hex = orvane_engine::HexOrDash(command.message.data(), command.message.size());
      if (!orvane_engine::ParseHexOrDash(hex, &again) || again != command.message) std::abort();
    }
  }
  for (const std::string& error : script.errors) {
    if (error.rfind("fuzz.script:", 0) != 0) std::abort();
  }
  return 0;
}
