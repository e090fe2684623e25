/*
 * Turns a time into its UTC day as text, today's date being the clock's reading.
 */
#include "heartbeat/date_provider.h"

#include "heartbeat/utc_time.h"

namespace cairn {
namespace heartbeat {

std::string FormatUtcDate(std::time_t time) {
  std::tm parts{};
  if (!BreakDownUtc(time, &parts)) return std::string();
  char buffer[32];
  const size_t length = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d", &parts);
  // strftime returns 0 when the text does not fit, giving an empty string.
  return std::string(buffer, length);
}

std::string DateProviderImpl::GetDate() const { return FormatUtcDate(std::time(nullptr)); }

}  // namespace heartbeat
}  // namespace cairn
