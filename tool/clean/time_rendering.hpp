// File: rendering durations and moments of the statistics and match files as
// English texts.
//
// Durations in seconds become "D Days H Hours M Minutes S Seconds", match
// lengths in milliseconds "M Minutes S Seconds MS Milliseconds", epoch moments
// "GMT: Monday, March 01, 2021 05:00:00 AM". Each converter leaves its own
// output alone, so rendering a document twice changes nothing the second time.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

namespace velmora::tool {

/**
 * Walks `data` and replaces, in place, the values under the duration keys,
 * "utcStartSeconds"/"utcEndSeconds" and "duration". A replaced value is not
 * walked; every other member and array element is. Throws std::runtime_error
 * naming the key when a value cannot be rendered; members rendered before it
 * are then changed in memory only.
 */
void replace_time_and_duration_recursive(boost::json::value& data);

/**
 * Seconds as "D Days H Hours M Minutes S Seconds"; a text is returned unchanged.
 * Floor division first (days may be negative, the rest is not), then each part
 * truncated toward zero: -5 gives "-1 Days 23 Hours 59 Minutes 55 Seconds".
 * Throws std::invalid_argument for an object, array, null or boolean, a
 * non-finite real, or a real whose day count exceeds the int64 range.
 */
boost::json::value convert_duration_seconds(const boost::json::value& seconds);

/**
 * Milliseconds as "M Minutes S Seconds MS Milliseconds" by floor division; the
 * parts keep the input's kind (1500.5 gives "0.0 Minutes 1.0 Seconds 500.5
 * Milliseconds"). A text containing "Minutes" is returned unchanged. Throws
 * std::invalid_argument for any other text, an object, array, null or boolean,
 * and a non-finite real.
 */
boost::json::value convert_duration_milliseconds(const boost::json::value& milliseconds);

/**
 * Epoch seconds as "GMT: %A, %B %d, %Y %I:%M:%S %p" in UTC with English names,
 * e.g. "GMT: Monday, March 01, 2021 05:00:00 AM"; a text is returned unchanged.
 * A real is first rounded to whole microseconds, halves to even. Throws
 * std::invalid_argument for an object, array, null or boolean, a non-finite
 * real, and moments outside the years 1 to 9999.
 */
boost::json::value epoch_to_human_readable(const boost::json::value& epoch_timestamp);

/**
 * The reverse of convert_duration_seconds and convert_duration_milliseconds:
 * the seconds that a duration text they wrote describes, or nothing for any
 * other text. "D Days H Hours M Minutes S Seconds" (days possibly negative,
 * the other parts within their unit, no leading zeros) gives an exact integer
 * (a real only beyond the 64-bit integers, where no real statistic lies);
 * "M Minutes S Seconds MS Milliseconds" (all parts integers, or all reals as
 * a real-valued input gives them) gives whole seconds where the count is one,
 * else a real: "12 Minutes 34 Seconds 500 Milliseconds" is 754.5.
 */
std::optional<boost::json::value> parse_duration_text(std::string_view text);

}  // namespace velmora::tool
