/*
 * Turns the handler's start arguments into one command line and reads them back in the other
 * process. The parser splits the text itself and accepts only the exact shape BuildCommandLine
 * writes, so a near miss is refused, not repaired. The caller's structure is filled after the last
 * check, which is what keeps it untouched on failure.
 */
#include "crash/crash_protocol.h"

#include <limits>
#include <vector>

namespace {

// Reads a decimal number without sign or leading zero that fits in `limit`.
bool ParseDecimal(const std::wstring& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || (text.size() > 1 && text[0] == L'0')) return false;
  uint64_t result = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    // Tested before the multiplication, so the result can neither pass limit nor wrap. With limit
    // 4294967295 and result 429496729, digit 5 passes (4294967290 / 10 is 429496729) and digit 6
    // fails (4294967289 / 10 is 429496728).
    if (result > (limit - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

}  // namespace

std::wstring BuildCommandLine(const std::wstring& program,
                              const CrashHandlerArguments& arguments) {
  return L"\"" + program + L"\" " + std::to_wstring(arguments.protocol_version) + L" " +
         std::to_wstring(arguments.host_process_id) + L" " +
         std::to_wstring(arguments.section_handle);
}

bool ParseCommandLine(const std::wstring& command_line, CrashHandlerArguments* arguments) {
  // The program: quoted, a path that holds no quote.
  if (command_line.size() < 2 || command_line[0] != L'"') return false;
  const size_t closing = command_line.find(L'"', 1);
  if (closing == std::wstring::npos || closing == 1) return false;
  // Then exactly three fields, each after one space.
  std::vector<std::wstring> fields;
  size_t at = closing + 1;
  while (at < command_line.size()) {
    // Each turn starts on the separator before a field. Two spaces in a row or a trailing one
    // yield an empty field, refused later by the count or by ParseDecimal.
    if (command_line[at] != L' ') return false;
    const size_t end = command_line.find(L' ', at + 1);
    const size_t stop = end == std::wstring::npos ? command_line.size() : end;
    fields.push_back(command_line.substr(at + 1, stop - at - 1));
    at = stop;
  }
  if (fields.size() != 3) return false;
  uint64_t version = 0, process_id = 0, section = 0;
  if (!ParseDecimal(fields[0], std::numeric_limits<uint32_t>::max(), &version) ||
      !ParseDecimal(fields[1], std::numeric_limits<uint32_t>::max(), &process_id) ||
      !ParseDecimal(fields[2], std::numeric_limits<uint64_t>::max(), &section)) {
    return false;
  }
  if (version != kCrashProtocolVersion || process_id == 0 || section == 0) return false;
  arguments->protocol_version = static_cast<uint32_t>(version);
  arguments->host_process_id = static_cast<uint32_t>(process_id);
  arguments->section_handle = section;
  return true;
}
