// Fuzzes the time converters against exact integer arithmetic: for any 64-bit
// integer the duration and date texts must be what 128-bit floor division and
// the civil calendar give; a real that holds a whole number must render as
// that integer does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "tool/clean/time_rendering.hpp"

namespace {

using velmora::fuzz::require;
using Wide = __int128;

// For a positive divisor, value equals quotient * divisor + remainder and the remainder lies in 0
// to divisor - 1.
struct Division {
  Wide quotient;
  Wide remainder;
};

// C++ division truncates toward zero, so a negative remainder is moved up by one divisor and the
// quotient down by one. For -1 and 86400 the 0 and -1 become -1 and 86399. The divisor must be
// positive.
Division floor_divide(Wide value, Wide divisor) {
  Division result{value / divisor, value % divisor};
  if (result.remainder < 0) {
    result.remainder += divisor;
    --result.quotient;
  }
  return result;
}

// Digits are taken from the last to the first. A negative value is never negated as a whole, only
// its single digits are, so the smallest value cannot overflow.
std::string decimal(Wide value) {
  // The loop below would leave zero without a digit.
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  for (; value != 0; value /= 10) {
    const int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
  }
  return negative ? "-" + digits : digits;
}

// Takes 0 to 99 only; a larger value would give a first character beyond '9'.
std::string two_digits(Wide value) {
  return std::string{static_cast<char>('0' + static_cast<int>(value / 10)),
                     static_cast<char>('0' + static_cast<int>(value % 10))};
}

// Only the day count carries the sign: -1 gives "-1 Days 23 Hours 59 Minutes 59 Seconds".
std::string expected_seconds(Wide seconds) {
  const Division days = floor_divide(seconds, 86400);
  return decimal(days.quotient) + " Days " + decimal(days.remainder / 3600) + " Hours " +
         decimal(days.remainder % 3600 / 60) + " Minutes " + decimal(days.remainder % 60) +
         " Seconds";
}

// Minutes are the largest unit and do not roll over into hours; -1 gives "-1 Minutes 59 Seconds
// 999 Milliseconds".
std::string expected_milliseconds(Wide milliseconds) {
  const Division minutes = floor_divide(milliseconds, 60000);
  return decimal(minutes.quotient) + " Minutes " + decimal(minutes.remainder / 1000) + " Seconds " +
         decimal(minutes.remainder % 1000) + " Milliseconds";
}

// The proleptic Gregorian date of a day count from 1970-01-01 (the civil
// calendar algorithm, in integers only).
struct Date {
  Wide year;
  Wide month;
  Wide day;
};

Date civil_from_days(Wide days) {
  // Counts from 0000-03-01 instead, so that a leap day is the last day of its shifted year. Day 0
  // becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, which ends as
  // 1970-01-01.
  days += 719468;
  const Wide era = floor_divide(days, 146097).quotient;
  const Wide day_of_era = days - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
  const Wide year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const Wide day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on have 153 days, which gives the month without a table; 0 is March and
  // 11 is February.
  const Wide shifted_month = (5 * day_of_year + 2) / 153;
  const Wide day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const Wide month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February end the shifted year but belong to the next calendar year.
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string expected_moment(Wide seconds) {
  // Begins with Thursday, the weekday of 1970-01-01. Floor division by 7 keeps the index in 0 to 6
  // before that day too: day -1 gives 6, Wednesday.
  static const char* const kWeekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                          "Monday",   "Tuesday", "Wednesday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const Division days = floor_divide(seconds, 86400);
  const Date date = civil_from_days(days.quotient);
  const Wide hour = days.remainder / 3600;
  // Hours 0 and 12 both show as 12, and hour 13 as 1.
  const Wide hour_of_half_day = hour % 12 == 0 ? 12 : hour % 12;
  std::string year = decimal(date.year);
  year.insert(0, 4 - year.size(), '0');
  return std::string("GMT: ") + kWeekdays[floor_divide(days.quotient, 7).remainder] + ", " +
         kMonths[date.month - 1] + " " + two_digits(date.day) + ", " + year + " " +
         two_digits(hour_of_half_day) + ":" + two_digits(days.remainder % 3600 / 60) + ":" +
         two_digits(days.remainder % 60) + (hour < 12 ? " AM" : " PM");
}

std::string text_of(const boost::json::value& value) {
  require(value.is_string(), "a converter returned no text");
  return std::string(value.get_string());
}

// `exact` is the number that `number` holds, widened so that the expected texts cannot overflow.
void check_integer(const boost::json::value& number, Wide exact) {
  require(text_of(velmora::tool::convert_duration_seconds(number)) == expected_seconds(exact),
          "seconds differ from exact arithmetic");
  require(
      text_of(velmora::tool::convert_duration_milliseconds(number)) == expected_milliseconds(exact),
      "milliseconds differ from exact arithmetic");
  const bool in_years_1_to_9999 = exact >= -62135596800 && exact <= 253402300799;
  try {
    require(text_of(velmora::tool::epoch_to_human_readable(number)) == expected_moment(exact),
            "moment differs from the civil calendar");
    require(in_years_1_to_9999, "a moment outside the years 1 to 9999 was rendered");
  } catch (const std::invalid_argument&) {
    require(!in_years_1_to_9999, "a moment within the years 1 to 9999 was refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits = 0;
  // Copied because the input bytes need not be aligned for a 64-bit read.
  std::memcpy(&bits, data, sizeof bits);
  const auto signed_value = static_cast<std::int64_t>(bits);
  // The same bits are tried signed and unsigned: all ones are -1 here and 18446744073709551615
  // below.
  check_integer(boost::json::value(signed_value), signed_value);
  check_integer(boost::json::value(bits), static_cast<Wide>(bits));

  // A whole number held by a real (exactly, below 2^53) renders like the integer.
  const std::int64_t whole = signed_value >> 11;
  // The shift leaves -2^52 to 2^52 - 1, so the cast does not round.
  const boost::json::value real(static_cast<double>(whole));
  const boost::json::value integer(whole);
  require(velmora::tool::convert_duration_seconds(real) ==
              velmora::tool::convert_duration_seconds(integer),
          "a whole real's duration differs from the integer's");
  bool real_refused = false;
  bool integer_refused = false;
  // Both moments stay null when refused, so two refusals compare equal at the end.
  boost::json::value real_moment;
  boost::json::value integer_moment;
  try {
    real_moment = velmora::tool::epoch_to_human_readable(real);
  } catch (const std::invalid_argument&) {
    real_refused = true;
  }
  try {
    integer_moment = velmora::tool::epoch_to_human_readable(integer);
  } catch (const std::invalid_argument&) {
    integer_refused = true;
  }
  require(real_refused == integer_refused && real_moment == integer_moment,
          "a whole real's moment differs from the integer's");
  return 0;
}
