/*
 * Writes times as fixed-form UTC text; the current time goes through the same formatter as a given
 * one.
 */
#include "platform/utc_time.h"

#include <chrono>
#include <cstdio>

namespace quenrift {

std::string UtcNow() {
  using namespace std::chrono;
  // Fractions of a second are dropped, not rounded.
  return UtcTimeText(floor<seconds>(system_clock::now()).time_since_epoch().count());
}

// From the calendar of <chrono>: the same on every system, where gmtime_r is not.
std::string UtcTimeText(int64_t secondsSince1970) {
  using namespace std::chrono;
  const sys_seconds when{seconds{secondsSince1970}};
  // floor rounds down before 1970 too: -1 falls on 1969-12-31 and leaves 23:59:59 as the time.
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(when - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace quenrift
