/*
 * Turns epoch seconds into an English date text of fixed layout by way of the C library's
 * localtime_r. The JSON overload reduces each kind of number to a signed 64-bit count and hands it
 * to the integer overload, which converts and formats it. Rendering depends on the process-wide
 * time zone state that refresh_time_zone loads, so a change of TZ calls for that function before
 * the next rendering.
 */
#include "velmora/internal/local_time.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "velmora/error.hpp"
#include "velmora/internal/english_time.hpp"

namespace velmora::internal {

// POSIX does not require localtime_r to call tzset itself, hence this separate step.
void refresh_time_zone() { ::tzset(); }

std::string render_local_time(std::int64_t epoch_seconds) {
  const auto moment = static_cast<std::time_t>(epoch_seconds);
  std::tm local{};
  // The round trip catches a time_t too narrow for the value, which would otherwise stand for
  // another moment.
  if (static_cast<std::int64_t>(moment) != epoch_seconds ||
      ::localtime_r(&moment, &local) == nullptr) {
    throw Error("the moment " + std::to_string(epoch_seconds) +
                " cannot be converted to local time");
  }
  // tm_year counts from 1900; widening it before the addition keeps a huge year from overflowing
  // int.
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  if (year < 1 || year > 9999 || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    throw Error("the moment " + std::to_string(epoch_seconds) +
                " lies outside the years 1 to 9999");
  }
  // Hours 0 and 12 both leave remainder 0 and show as 12, while 13 shows as 01.
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  std::string text;
  text.reserve(40);
  text += english_weekday(std::chrono::weekday(static_cast<unsigned>(local.tm_wday)));
  text += ", ";
  text += english_month(std::chrono::month(static_cast<unsigned>(local.tm_mon) + 1));
  text += ' ';
  append_decimal(text, local.tm_mday, 2);
  text += ", ";
  append_decimal(text, year, 4);
  text += ", ";
  append_decimal(text, hour, 2);
  text += ':';
  append_decimal(text, local.tm_min, 2);
  text += ':';
  append_decimal(text, local.tm_sec, 2);
  text += local.tm_hour < 12 ? " AM" : " PM";
  return text;
}

std::string render_local_time(const boost::json::value& epoch_seconds, std::string_view what) {
  std::int64_t whole = 0;
  if (epoch_seconds.is_int64()) {
    whole = epoch_seconds.get_int64();
  } else if (epoch_seconds.is_uint64()) {
    // Compared while still unsigned, since the cast below would turn a larger value negative.
    if (epoch_seconds.get_uint64() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Error(std::string(what) + " is too large to be rendered as a local time");
    }
    whole = static_cast<std::int64_t>(epoch_seconds.get_uint64());
  } else if (epoch_seconds.is_double()) {
    // The cast below would truncate towards zero, making -0.5 the moment 0; floor makes it -1, one
    // second before the epoch.
    const double seconds = std::floor(epoch_seconds.get_double());
    // 2^63 as a double; every finite double below it converts exactly.
    if (!std::isfinite(seconds) || seconds < -9223372036854775808.0 ||
        seconds >= 9223372036854775808.0) {
      throw Error(std::string(what) + " cannot be rendered as a local time");
    }
    whole = static_cast<std::int64_t>(seconds);
  } else {
    throw Error(std::string(what) + " is not a number");
  }
  try {
    return render_local_time(whole);
  } catch (const Error& error) {
    throw Error(std::string(what) + ": " + error.what());
  }
}

}  // namespace velmora::internal
