/*
 * Turns script text into a list of commands and a list of error lines. ParseScript cuts the text
 * into lines and SplitWords cuts a line into words; ParseLine then matches the first word and
 * checks the operands. A bad line costs only itself: its error is recorded and parsing goes on.
 * Words are views into the caller's text, so what a command keeps is copied into it.
 */
#include "dart_script.h"

#include "hex.h"

namespace orvane_engine {
namespace {

// The one list of crash names, read in both directions and for the usage text of `crash`. A kind
// without a row here cannot be parsed and is named "?"; the row order is the order the usage text
// shows.
constexpr struct {
  CrashKind kind;
  const char* name;
} kCrashKinds[] = {
    {CrashKind::kAccessViolation, "access-violation"},
    {CrashKind::kStackOverflow, "stack-overflow"},
    {CrashKind::kIllegalInstruction, "illegal-instruction"},
    {CrashKind::kDivideByZero, "divide-by-zero"},
    {CrashKind::kAbort, "abort"},
    {CrashKind::kThrow, "throw"},
    {CrashKind::kNoexcept, "noexcept"},
    {CrashKind::kPureCall, "pure-call"},
    {CrashKind::kInvalidParameter, "invalid-parameter"},
    {CrashKind::kHeapLocked, "heap-locked"},
    {CrashKind::kLoaderLocked, "loader-locked"},
};

bool ParseCrashKind(std::string_view name, CrashKind* kind) {
  for (const auto& entry : kCrashKinds) {
    if (name == entry.name) {
      *kind = entry.kind;
      return true;
    }
  }
  return false;
}

// The longest sleep accepted: about 24 days, the range of a Win32 timer.
constexpr unsigned long long kMaxSleepMs = 0x7fffffff;

// The views point into `line`, so they are valid no longer than the text behind it. Runs of blanks
// give no empty words: "send  a " yields "send" and "a", and after the trailing blank i equals
// start, so nothing is pushed.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Ten characters at most keep the sum below 10,000,000,000, so it cannot overflow before the range
// check: 2147483647 passes, 2147483648 does not. Signs are refused as non-digits, and leading
// zeros count towards the ten. `ms` is written only on success.
bool ParseMilliseconds(std::string_view text, unsigned* ms) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > kMaxSleepMs) return false;
  *ms = static_cast<unsigned>(value);
  return true;
}

// Parses one non-blank, non-comment line. On success stores the command and returns an empty
// text; on failure returns what is wrong.
std::string ParseLine(const std::vector<std::string_view>& words, ScriptCommand* command) {
  const std::string_view name = words[0];
  const size_t operands = words.size() - 1;
  if (name == "send") {
    if (operands != 2) return "send takes a channel and a message (hex bytes or -)";
    if (!ParseHexOrDash(words[2], &command->message)) {
      return "bad hex \"" + std::string(words[2]) + "\" (an even number of hex digits, or -)";
    }
    command->kind = ScriptCommand::Kind::kSend;
    command->channel = std::string(words[1]);
    return "";
  }
  if (name == "sleep") {
    // The operand count is tested first, so words[1] is read only when it exists.
    if (operands != 1 || !ParseMilliseconds(words[1], &command->sleep_ms)) {
      return "sleep takes a number of milliseconds (0 to 2147483647)";
    }
    command->kind = ScriptCommand::Kind::kSleep;
    return "";
  }
  if (name == "args" || name == "close") {
    if (operands != 0) return std::string(name) + " takes no operands";
    command->kind = name == "args" ? ScriptCommand::Kind::kArgs : ScriptCommand::Kind::kClose;
    return "";
  }
  if (name == "crash") {
    if (operands < 1 || operands > 2 || !ParseCrashKind(words[1], &command->crash_kind) ||
        (operands == 2 && words[2] != "thread")) {
      std::string kinds;
      for (const auto& entry : kCrashKinds)
        kinds += std::string(kinds.empty() ? "" : ", ") + entry.name;
      return "crash takes a kind (" + kinds + ") and optionally \"thread\"";
    }
    command->kind = ScriptCommand::Kind::kCrash;
    command->crash_on_thread = operands == 2;
    return "";
  }
  if (name == "wait-file") {
    if (operands != 1) return "wait-file takes a file path (without spaces)";
    command->kind = ScriptCommand::Kind::kWaitFile;
    command->path = std::string(words[1]);
    return "";
  }
  return "unknown command \"" + std::string(name) + "\"";
}

}  // namespace

const char* CrashKindName(CrashKind kind) {
  for (const auto& entry : kCrashKinds) {
    if (entry.kind == kind) return entry.name;
  }
  return "?";
}

ParsedScript ParseScript(std::string_view text, const std::string& file_name) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  ParsedScript script;
  int line_number = 0;
  while (!text.empty()) {
    // Counted before any skip, so blank and comment lines keep the numbers equal to the file's.
    ++line_number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line feed `end` is npos, and npos + 1 would wrap to 0 and remove nothing, so the
    // last line is removed by its size and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::vector<std::string_view> words = SplitWords(line);
    // SplitWords returns no empty word, so words[0][0] exists. '#' counts only at the start: "args
    // # x" is parsed as args with two operands and reported.
    if (words.empty() || words[0][0] == '#') continue;
    ScriptCommand command;
    command.line = line_number;
    const std::string error = ParseLine(words, &command);
    if (error.empty()) {
      script.commands.push_back(std::move(command));
    } else {
      script.errors.push_back(file_name + ":" + std::to_string(line_number) + ": " + error +
                              "; command skipped");
    }
  }
  return script;
}

}  // namespace orvane_engine
