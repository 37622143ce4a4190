// File: moments as calendar days and hours of the local time zone.
//
// The insights group matches by the hour of the day, the day of the week,
// calendar days, weeks (from Monday 00:00) and months. They are the zone's of
// the computer that makes the report (TZ honoured, as the C library reads
// it), which the page names. Days are numbered so that consecutive calendar
// days differ by one whatever summer time does to their length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::tool {

/** A moment on the local calendar. */
struct LocalMoment {
  /** Days since 1970-01-01 of the local date (the calendar day, not 86,400 seconds). */
  std::int64_t day = 0;
  /** 0 for Monday to 6 for Sunday. */
  int weekday = 0;
  /** 0 to 23. */
  int hour = 0;
  /** Months since January 1970 of the local date. */
  std::int64_t month = 0;
  /** The local offset from UTC in seconds at that moment (east positive). */
  std::int64_t utc_offset_seconds = 0;
  /** The zone's abbreviation at that moment ("CET", "IST"); may be empty. */
  std::string zone;

  /** The day of the Monday that starts the moment's week. */
  std::int64_t week() const { return day - weekday; }
};

/**
 * `seconds` (epoch seconds) on the local calendar; nothing when it is no
 * match time (is_match_time) or the C library cannot break it down. Call
 * refresh_local_zone() first to pick up a changed TZ.
 */
std::optional<LocalMoment> local_moment(std::int64_t seconds);

/** Reads the TZ setting anew (the C library may keep the zone it read first). */
void refresh_local_zone();

/** "UTC+05:30", "UTC-03:00", "UTC+00:00". */
std::string utc_offset_text(std::int64_t offset_seconds);

}  // namespace velmora::tool
