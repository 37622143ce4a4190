// File: epoch seconds as an English local date and time.
//
// Match lists carry their start and end as bare epoch seconds; the mapping adds
// readable texts in the machine's local time zone (TZ honoured), such as
// "Monday, March 01, 2021, 05:00:00 AM": full weekday and month names in
// English whatever the C library's locale, two-digit day, four-digit year, and
// the 12-hour clock with its AM/PM marker (midnight is 12:00:00 AM, noon
// 12:00:00 PM), as the GMT rendering of the statistics files writes it.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::internal {

/**
 * Renders whole epoch seconds in the local time zone. Throws velmora::Error
 * when the platform cannot convert the moment or its year lies outside 1 to
 * 9999. Call refresh_time_zone() first to pick up a changed TZ.
 */
std::string render_local_time(std::int64_t epoch_seconds);

/**
 * Renders a JSON number of epoch seconds (an integer, or a real whose fraction
 * is dropped towards the past). Throws velmora::Error naming `what` for a
 * value that is no number, is not finite, or cannot be rendered.
 */
std::string render_local_time(const boost::json::value& epoch_seconds, std::string_view what);

/** Reads the TZ setting anew (the C library may cache it). */
void refresh_time_zone();

}  // namespace velmora::internal
