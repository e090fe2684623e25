#ifndef HEARTBEAT_DATE_PROVIDER_H_
#define HEARTBEAT_DATE_PROVIDER_H_

#include <ctime>
#include <string>

namespace cairn {
namespace heartbeat {

// DateProvider
//
// Source of today's date as "%Y-%m-%d". The text has a fixed width, so comparing two dates as
// byte strings orders them in time. Not owned by its users; implementations must be safe to
// call from the heartbeat controller's scheduler thread. Never deleted through this interface.
class DateProvider {
 public:
  virtual std::string GetDate() const = 0;

 protected:
  ~DateProvider() = default;
};

// DateProviderImpl
//
// Today's date in UTC, whatever the local time zone. Stateless, safe from any thread.
class DateProviderImpl : public DateProvider {
 public:
  std::string GetDate() const override;
};

// Formats the UTC calendar day of `time` (seconds since 1970) as "%Y-%m-%d"; empty when the
// time cannot be broken down.
std::string FormatUtcDate(std::time_t time);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_DATE_PROVIDER_H_
