/*
 * Breaks a moment down with the C library's local zone and turns its date into day and month
 * counts that can be subtracted, so that callers can group moments without handling zones
 * themselves.
 */
#include "tool/report/local_calendar.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "tool/archive/archived_match.hpp"

namespace velmora::tool {

std::optional<LocalMoment> local_moment(std::int64_t seconds) {
  if (!is_match_time(seconds)) return std::nullopt;
  // Match times fit a time_t of 64 bits, and their years those of std::chrono.
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr) return std::nullopt;
  const std::chrono::year_month_day date{
      std::chrono::year(local.tm_year + 1900),
      std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
      std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  if (!date.ok()) return std::nullopt;
  LocalMoment out;
  // The local date is counted as if it were a UTC one, so 1970-01-02 gives 1 whatever the offset.
  out.day = std::chrono::sys_days(date).time_since_epoch().count();
  // tm_wday counts from Sunday.
  out.weekday = (local.tm_wday + 6) % 7;
  out.hour = local.tm_hour;
  // tm_year counts from 1900 and tm_mon from 0: March 2021 gives (121 - 70) * 12 + 2 = 614.
  out.month = (static_cast<std::int64_t>(local.tm_year) - 70) * 12 + local.tm_mon;
  out.utc_offset_seconds = local.tm_gmtoff;
  if (local.tm_zone != nullptr) out.zone = local.tm_zone;
  return out;
}

void refresh_local_zone() { ::tzset(); }

std::string utc_offset_text(std::int64_t offset_seconds) {
  // The sign comes off before the division: -12600 gives 210 minutes, "UTC-03:30".
  const std::int64_t minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return std::string("UTC") + (offset_seconds < 0 ? "-" : "+") + two(minutes / 60) + ":" +
         two(minutes % 60);
}

}  // namespace velmora::tool
