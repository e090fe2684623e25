/*
 * Turns two environment variables into an EngineOptions. EngineOptionsFromEnvironment reads each
 * variable, converts it to UTF-8 and hands it to its parser. A parser writes straight into the
 * options and, when it returns false, has filled the error string, which is then printed on
 * standard error. An error does not undo what was stored before it, so the caller gets a usable
 * result either way.
 */
#include "engine_options.h"

#include <cstdio>

#include "win_util.h"

namespace orvane_engine {
namespace {

constexpr unsigned kMessageLimit = 0x10000;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int DigitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // A digit must also fit the base: 'd' is 13, so "1d" is refused as decimal but "0x1d" gives 29.
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// One message number: decimal, or hexadecimal after "0x"/"0X"; below kMessageLimit.
bool ParseMessageNumber(std::string_view text, unsigned* number) {
  unsigned base = 10;
  // The size must exceed 2, so a bare "0x" stays decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  unsigned value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return false;
    value = value * base + static_cast<unsigned>(digit);
    // Tested after each digit, so the next step is at most 65535 * 16 + 15, which fits in an
    // unsigned. A long run of digits therefore cannot wrap round to a small number.
    if (value >= kMessageLimit) return false;
  }
  *number = value;
  return true;
}

void Report(const char* variable, const std::string& error) {
  fprintf(stderr, "engine: %s: %s\n", variable, error.c_str());
  fflush(stderr);
}

}  // namespace

bool ParseFirstFrameOption(std::string_view text, EngineOptions* options, std::string* error) {
  if (text.empty()) return true;
  if (text == "early") {
    options->early_first_frame = true;
    return true;
  }
  *error = "unknown value \"" + std::string(text) + "\"; frames as usual";
  return false;
}

bool ParseConsumedMessages(std::string_view text, EngineOptions* options, std::string* error) {
  while (true) {
    const size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes the whole rest. For "5," the text after
    // the comma is empty, which fails as an entry of its own.
    const std::string_view entry = Trimmed(text.substr(0, comma));
    unsigned number = 0;
    if (!ParseMessageNumber(entry, &number)) {
      *error = "bad message number \"" + std::string(entry) + "\"; it and the rest are ignored";
      return false;
    }
    options->consumed_messages.insert(number);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

EngineOptions EngineOptionsFromEnvironment() {
  EngineOptions options;
  std::string error;
  if (const auto first_frame = EnvironmentValue(L"STANDIN_FIRST_FRAME")) {
    if (!ParseFirstFrameOption(Utf8FromWide(*first_frame), &options, &error)) {
      Report("STANDIN_FIRST_FRAME", error);
    }
  }
  if (const auto consumed = EnvironmentValue(L"STANDIN_CONSUME_MESSAGES")) {
    if (!ParseConsumedMessages(Utf8FromWide(*consumed), &options, &error)) {
      Report("STANDIN_CONSUME_MESSAGES", error);
    }
  }
  return options;
}

}  // namespace orvane_engine
