// File: how the report and the CSV export write numbers and moments.
//
// Shared by the page writer and the CSV writer so that both show a match the
// same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::tool {

// Moments outside what the C library can break down (beyond some billions of
// years) come out as "?".

/** Epoch seconds as ISO 8601 in UTC, "2026-03-01T05:00:00Z". */
std::string iso8601_utc(std::int64_t seconds);

/** Epoch seconds as "2026-03-01 05:00" (UTC), for people. */
std::string date_time_utc(std::int64_t seconds);

/** Epoch seconds as "2026-03-01" (UTC). */
std::string date_utc(std::int64_t seconds);

/**
 * The shortest text that reads back as `value` ("12", "0.2236", "1e+21");
 * an empty text for nothing or a value that is not finite.
 */
std::string shortest_number(std::optional<double> value);

/** `value` with `decimals` digits after the point ("1.25"); "–" for nothing. */
std::string fixed_number(std::optional<double> value, int decimals);

/** A fraction as a whole percentage ("54%"); "–" for nothing. */
std::string percentage(std::optional<double> fraction);

/** A count rounded to a whole number with thousands separated: "12,345"; "–" for nothing. */
std::string count_text(std::optional<double> count);

/**
 * Seconds as a short duration to the minute: "2 d 5 h", "3 h 12 min", "45 min";
 * "–" for a value that is not finite or whose minutes do not fit in 64 bits.
 */
std::string duration_text(double seconds);

}  // namespace velmora::tool
