/*
 * Walks a JSON tree and replaces, in place, the numbers under a fixed set of keys with English
 * texts for durations or moments; it also reads duration texts back into seconds. The walk
 * classifies each member by its key, and a special one goes through the matching public
 * conversion, which picks an overload for signed, unsigned or real numbers. Negative amounts are
 * floored, so only the leading unit carries a minus sign, and the parsers rely on that layout.
 * Finished texts pass through the conversions unchanged, so a tree can be processed twice. The
 * writers and parsers share no constants for the unit words, so a change to one side must be
 * repeated on the other.
 */
#include "tool/clean/time_rendering.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "tool/store/json_format.hpp"
#include "velmora/internal/english_time.hpp"

namespace velmora::tool {
namespace {

// Selects the conversion for a member's value. kOther means that the value is not converted itself
// but searched for further special keys.
enum class KeyKind { kOther, kSeconds, kMoment, kMilliseconds };

struct SpecialKey {
  std::string_view name;
  KeyKind kind;
};

// Keys are compared whole and case-sensitively, at any depth of the tree. A key listed here must
// hold a number or an accepted text: any other value under it makes the walk throw.
constexpr std::array<SpecialKey, 17> kSpecialKeys = {{
    {"timePlayedTotal", KeyKind::kSeconds},
    {"timePlayed", KeyKind::kSeconds},
    {"objTime", KeyKind::kSeconds},
    {"time", KeyKind::kSeconds},
    {"timeProne", KeyKind::kSeconds},
    {"timeSpentAsPassenger", KeyKind::kSeconds},
    {"timeSpentAsDriver", KeyKind::kSeconds},
    {"timeOnPoint", KeyKind::kSeconds},
    {"timeWatchingKillcams", KeyKind::kSeconds},
    {"timeCrouched", KeyKind::kSeconds},
    {"timesSelectedAsSquadLeader", KeyKind::kSeconds},
    {"longestTimeSpentOnWeapon", KeyKind::kSeconds},
    {"avgLifeTime", KeyKind::kSeconds},
    {"percentTimeMoving", KeyKind::kSeconds},
    {"utcStartSeconds", KeyKind::kMoment},
    {"utcEndSeconds", KeyKind::kMoment},
    {"duration", KeyKind::kMilliseconds},
}};

KeyKind classify(std::string_view key) {
  for (const SpecialKey& special : kSpecialKeys) {
    if (special.name == key) return special.kind;
  }
  return KeyKind::kOther;
}

constexpr std::int64_t kSecondsPerDay = 86400;
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC in epoch seconds: the years
// that a four-digit year can show.
constexpr std::int64_t kFirstMoment = -62135596800;
constexpr std::int64_t kLastMoment = 253402300799;
// 2^63: the first double beyond the int64 range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Names a value for an error message. Containers are only named and texts are cut after 40 bytes,
// so a large input cannot flood the message. The string case leaves the switch because it needs
// local variables.
std::string describe(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return value.get_bool() ? "true" : "false";
    case boost::json::kind::int64:
      return std::to_string(value.get_int64());
    case boost::json::kind::uint64:
      return std::to_string(value.get_uint64());
    case boost::json::kind::double_:
      return format_real(value.get_double());
    case boost::json::kind::array:
      return "an array";
    case boost::json::kind::object:
      return "an object";
    case boost::json::kind::string:
      break;
  }
  constexpr std::size_t kShownLength = 40;
  const std::string_view text = value.get_string();
  std::string shown = "the text \"" + std::string(text.substr(0, kShownLength));
  shown += text.size() > kShownLength ? "...\"" : "\"";
  return shown;
}

// The attribute matters to render_number, whose default branch calls this and returns nothing.
[[noreturn]] void fail_kind(std::string_view expected, const boost::json::value& value) {
  throw std::invalid_argument("expected " + std::string(expected) + ", found " + describe(value));
}

// Must run before floor_divide on reals: fmod of an infinity is NaN, and converting NaN to an
// integer is undefined behaviour.
void require_finite(double value, std::string_view unit) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(format_real(value) + " is not a finite number of " +
                                std::string(unit));
  }
}

// Floor division by a positive divisor; the remainder lies in [0, divisor).
struct IntegerDivision {
  std::int64_t quotient;
  std::int64_t remainder;
};

// C++ division truncates toward zero, so a negative remainder is moved up by one divisor and the
// quotient down by one. For -1 and 86400, the division gives 0 and -1, which become -1 and 86399.
IntegerDivision floor_divide(std::int64_t value, std::int64_t divisor) {
  IntegerDivision result{value / divisor, value % divisor};
  if (result.remainder < 0) {
    result.remainder += divisor;
    --result.quotient;
  }
  return result;
}

// Floor division of reals by a positive divisor. The remainder is taken exactly
// with fmod and the quotient derived from it, so the two agree. A tiny negative
// value would round its remainder up to the divisor itself; it is kept just
// below, so that the remainder always lies in [0, divisor).
struct RealDivision {
  double quotient;
  double remainder;
};

// The divisor must be positive and the value finite. For -0.5 and 86400, fmod gives -0.5 and the
// quotient is 0; the correction turns these into 86399.5 and -1.
RealDivision floor_divide(double value, double divisor) {
  double remainder = std::fmod(value, divisor);
  double quotient = (value - remainder) / divisor;
  if (remainder != 0.0) {
    if (remainder < 0.0) {
      remainder += divisor;
      quotient -= 1.0;
      if (remainder >= divisor) remainder = std::nextafter(divisor, 0.0);
    }
  } else {
    remainder = 0.0;  // never -0.0
  }
  // The division may land just beside the whole number it stands for. Floor alone would lose one
  // when it lands just below, so a gap of more than half is lifted again: 6.9999999 floors to 6
  // and becomes 7.
  if (quotient != 0.0) {
    double floored = std::floor(quotient);
    if (quotient - floored > 0.5) floored += 1.0;
    quotient = floored;
  } else {
    // A zero quotient takes the sign of the value, so -0.0 keeps its sign here. The seconds text
    // loses it in the cast to an integer, while the milliseconds text hands it on to append_real.
    quotient = std::copysign(0.0, value);
  }
  return {quotient, remainder};
}

// Only days may be negative; the callers pass the other parts already reduced to their unit. The
// spaces and capitals of the unit words are what parse_seconds_text searches for.
void append_duration(std::string& out, std::int64_t days, std::int64_t hours, std::int64_t minutes,
                     std::int64_t seconds) {
  append_decimal(out, days);
  out.append(" Days ");
  append_decimal(out, hours);
  out.append(" Hours ");
  append_decimal(out, minutes);
  out.append(" Minutes ");
  append_decimal(out, seconds);
  out.append(" Seconds");
}

// Each remainder feeds the next smaller unit, so the parts add up to the input. 90061 gives "1
// Days 1 Hours 1 Minutes 1 Seconds", and -1 gives "-1 Days 23 Hours 59 Minutes 59 Seconds".
std::string seconds_text(std::int64_t seconds) {
  const IntegerDivision days = floor_divide(seconds, kSecondsPerDay);
  const IntegerDivision hours = floor_divide(days.remainder, 3600);
  const IntegerDivision minutes = floor_divide(hours.remainder, 60);
  std::string out;
  append_duration(out, days.quotient, hours.quotient, minutes.quotient, minutes.remainder);
  return out;
}

// Covers counts above the int64 range, which Boost.JSON parses as unsigned. Plain division is
// enough without a sign, but the text must match append_duration word for word.
std::string seconds_text(std::uint64_t seconds) {
  std::string out;
  append_decimal(out, seconds / 86400);
  seconds %= 86400;
  out.append(" Days ");
  append_decimal(out, seconds / 3600);
  seconds %= 3600;
  out.append(" Hours ");
  append_decimal(out, seconds / 60);
  out.append(" Minutes ");
  append_decimal(out, seconds % 60);
  out.append(" Seconds");
  return out;
}

// Drops the fraction only after flooring, so -0.5 becomes "-1 Days 23 Hours 59 Minutes 59
// Seconds", not zero.
std::string seconds_text(double seconds) {
  require_finite(seconds, "seconds");
  const RealDivision days = floor_divide(seconds, static_cast<double>(kSecondsPerDay));
  // The cast to int64 below is undefined outside this range. The upper bound is exclusive because
  // 2^63 itself does not fit, whereas -2^63 does.
  if (!(days.quotient >= -kInt64Limit && days.quotient < kInt64Limit)) {
    throw std::invalid_argument(format_real(seconds) +
                                " seconds hold more days than a 64-bit integer can count");
  }
  const RealDivision hours = floor_divide(days.remainder, 3600.0);
  const RealDivision minutes = floor_divide(hours.remainder, 60.0);
  // All four are finite and the last three lie in [0, 86400]: truncation is exact.
  std::string out;
  append_duration(out, static_cast<std::int64_t>(days.quotient),
                  static_cast<std::int64_t>(hours.quotient),
                  static_cast<std::int64_t>(minutes.quotient),
                  static_cast<std::int64_t>(std::trunc(minutes.remainder)));
  return out;
}

// Writes the parts for all three overloads below. All parts share one type, so a text is either
// wholly integer or wholly real, which parse_milliseconds_text demands when reading it back.
template <typename Number>
std::string milliseconds_text(Number minutes, Number seconds, Number milliseconds) {
  std::string out;
  const auto append = [&out](Number number) {
    if constexpr (std::is_floating_point_v<Number>) {
      append_real(out, number);
    } else {
      append_decimal(out, number);
    }
  };
  append(minutes);
  out.append(" Minutes ");
  append(seconds);
  out.append(" Seconds ");
  append(milliseconds);
  out.append(" Milliseconds");
  return out;
}

// Splits off the milliseconds first, then divides the whole seconds. 90500 gives 1 minute, 30
// seconds and 500 milliseconds; -1 gives -1 minutes, 59 seconds and 999 milliseconds.
std::string milliseconds_text(std::int64_t milliseconds) {
  const IntegerDivision seconds = floor_divide(milliseconds, 1000);
  const IntegerDivision minutes = floor_divide(seconds.quotient, 60);
  return milliseconds_text(minutes.quotient, minutes.remainder, seconds.remainder);
}

std::string milliseconds_text(std::uint64_t milliseconds) {
  const std::uint64_t seconds = milliseconds / 1000;
  return milliseconds_text(seconds / 60, seconds % 60, milliseconds % 1000);
}

// Keeps the fraction, unlike the seconds text: 90500.5 gives the parts 1, 30 and 500.5, all
// written as reals.
std::string milliseconds_text(double milliseconds) {
  require_finite(milliseconds, "milliseconds");
  const RealDivision seconds = floor_divide(milliseconds, 1000.0);
  const RealDivision minutes = floor_divide(seconds.quotient, 60.0);
  return milliseconds_text(minutes.quotient, minutes.remainder, seconds.remainder);
}

// Requires kFirstMoment <= seconds <= kLastMoment.
std::string moment_text(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
  // floor rounds toward the past, so the time of day is never negative, even before 1970: -1 falls
  // on 31 December 1969 at 23:59:59. A plain duration_cast would pick the following day.
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> time(moment - day);
  const auto hour = time.hours().count();
  // On a 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1. The AM or PM at the end
  // tells them apart and uses the 24-hour value.
  const auto hour_12 = hour % 12 == 0 ? 12 : hour % 12;

  std::string out = "GMT: ";
  out.append(english_weekday(weekday(day)));
  out.append(", ");
  out.append(english_month(date.month()));
  out.push_back(' ');
  append_decimal(out, static_cast<unsigned>(date.day()), 2);
  out.append(", ");
  append_decimal(out, static_cast<int>(date.year()), 4);
  out.push_back(' ');
  append_decimal(out, hour_12, 2);
  out.push_back(':');
  append_decimal(out, time.minutes().count(), 2);
  out.push_back(':');
  append_decimal(out, time.seconds().count(), 2);
  out.append(hour < 12 ? " AM" : " PM");
  return out;
}

[[noreturn]] void fail_range(const std::string& shown) {
  throw std::invalid_argument(shown + " seconds lie outside the years 1 to 9999");
}

std::string moment_text_checked(std::int64_t seconds) {
  if (seconds < kFirstMoment || seconds > kLastMoment) fail_range(std::to_string(seconds));
  return moment_text(seconds);
}

// An unsigned count cannot lie before the first moment, so only the upper bound is tested. That
// test also makes the cast to a signed number lossless.
std::string moment_text_checked(std::uint64_t seconds) {
  if (seconds > static_cast<std::uint64_t>(kLastMoment)) fail_range(std::to_string(seconds));
  return moment_text(static_cast<std::int64_t>(seconds));
}

// std::round takes halves away from zero, so an exact half is halved, rounded and doubled to reach
// the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double round_half_even(double value) {
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

std::string moment_text_checked(double seconds) {
  require_finite(seconds, "seconds");
  // Round the fraction to whole microseconds first; that can carry into the
  // neighbouring second. The microseconds are then dropped.
  double whole = 0.0;
  // modf gives the fraction the sign of the value. 1.9999996 leaves 999999.6, which rounds to a
  // full second and carries to 2. For -0.25 the result is -250000, so the whole part steps from 0
  // down to -1, the second in which that moment lies.
  const double microseconds = round_half_even(std::modf(seconds, &whole) * 1e6);
  if (microseconds >= 1e6) {
    whole += 1.0;
  } else if (microseconds < 0.0) {
    whole -= 1.0;
  }
  // Tested after the carry, since that can cross the bound: -62135596800.5 becomes -62135596801
  // and is refused.
  if (!(whole >= static_cast<double>(kFirstMoment) && whole <= static_cast<double>(kLastMoment))) {
    fail_range(format_real(seconds));
  }
  return moment_text(static_cast<std::int64_t>(whole));
}

// Calls render with the number in its stored type, so the generic lambdas below reach the overload
// for that type. Booleans, null, containers and any text that a caller did not accept beforehand
// end in the error.
template <typename Render>
boost::json::value render_number(const boost::json::value& value, std::string_view expected,
                                 Render render) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      return boost::json::string(render(value.get_int64()));
    case boost::json::kind::uint64:
      return boost::json::string(render(value.get_uint64()));
    case boost::json::kind::double_:
      return boost::json::string(render(value.get_double()));
    default:
      fail_kind(expected, value);
  }
}

// The conversion finishes before the assignment, so a failing member keeps its old value. Members
// converted earlier in the walk stay converted. The error is rethrown as a runtime_error that
// names the key, which the conversions do not know.
void render_member(boost::json::key_value_pair& member, KeyKind kind) {
  boost::json::value& value = member.value();
  try {
    switch (kind) {
      case KeyKind::kSeconds:
        value = convert_duration_seconds(value);
        break;
      case KeyKind::kMoment:
        value = epoch_to_human_readable(value);
        break;
      case KeyKind::kMilliseconds:
        value = convert_duration_milliseconds(value);
        break;
      case KeyKind::kOther:
        break;
    }
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error("cannot render \"" + std::string(member.key()) +
                             "\": " + error.what());
  }
}

// A whole number written by the time rendering: "0", or digits without a
// leading zero. Returns false for anything else or a value beyond int64.
bool read_whole(std::string_view text, std::int64_t& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so comparing stop with end refuses
  // "12x".
  return problem == std::errc() && stop == end && value >= 0;
}

// "D Days H Hours M Minutes S Seconds", as convert_duration_seconds writes it.
std::optional<boost::json::value> parse_seconds_text(std::string_view text) {
  constexpr std::array<std::string_view, 4> kUnits = {" Days ", " Hours ", " Minutes ", " Seconds"};
  // The first limit is not used, as days are unbounded. The others refuse texts the rendering
  // would not write, such as 24 hours instead of one more day.
  constexpr std::array<std::int64_t, 4> kLimits = {0, 24, 60, 60};
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  std::array<std::int64_t, 4> parts{};
  for (std::size_t i = 0; i < kUnits.size(); ++i) {
    const std::size_t unit = text.find(kUnits[i]);
    if (unit == std::string_view::npos || !read_whole(text.substr(0, unit), parts[i])) {
      return std::nullopt;
    }
    if (i > 0 && parts[i] >= kLimits[i]) return std::nullopt;
    text.remove_prefix(unit + kUnits[i].size());
  }
  if (!text.empty() || (negative && parts[0] == 0)) return std::nullopt;
  // The minus sign belongs to the days alone: "-1 Days 23 Hours 59 Minutes 59 Seconds" is -86400 +
  // 86399 = -1. The sum needs 128 bits because the day count may be as large as int64 allows.
  const __int128 days = negative ? -static_cast<__int128>(parts[0]) : parts[0];
  const __int128 seconds = days * 86400 + parts[1] * 3600 + parts[2] * 60 + parts[3];
  // Picks the narrowest fitting form: int64 first, then uint64 for larger positive counts, and a
  // double for the rest, which may round.
  if (seconds >= std::numeric_limits<std::int64_t>::min() &&
      seconds <= std::numeric_limits<std::int64_t>::max()) {
    return boost::json::value(static_cast<std::int64_t>(seconds));
  }
  if (seconds > 0 && seconds <= std::numeric_limits<std::uint64_t>::max()) {
    return boost::json::value(static_cast<std::uint64_t>(seconds));
  }
  return boost::json::value(static_cast<double>(seconds));
}

// One part of a milliseconds text: an integer as append_decimal writes it, or
// a real as append_real writes it (always with a point or an exponent).
struct TextPart {
  bool real = false;
  std::int64_t whole = 0;
  double value = 0;
};

// A point or an "e" marks a real. Both forms also fill value, so the caller can test limits
// without asking which form it got.
std::optional<TextPart> read_part(std::string_view text, bool may_be_negative) {
  if (text.empty()) return std::nullopt;
  TextPart part;
  if (text.find_first_of(".e") != std::string_view::npos) {
    part.real = true;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, part.value);
    if (problem != std::errc() || stop != end || !std::isfinite(part.value)) return std::nullopt;
    if (!may_be_negative && std::signbit(part.value)) return std::nullopt;
    return part;
  }
  const bool negative = may_be_negative && text.starts_with('-');
  if (!read_whole(negative ? text.substr(1) : text, part.whole)) return std::nullopt;
  if (negative) {
    if (part.whole == 0) return std::nullopt;
    part.whole = -part.whole;
  }
  part.value = static_cast<double>(part.whole);
  return part;
}

// "M Minutes S Seconds MS Milliseconds", as convert_duration_milliseconds
// writes it: minutes possibly negative, the rest within their unit, all three
// integers or all three reals. Gives seconds: whole ones where the count is,
// a real otherwise.
std::optional<boost::json::value> parse_milliseconds_text(std::string_view text) {
  constexpr std::array<std::string_view, 3> kUnits = {" Minutes ", " Seconds ", " Milliseconds"};
  constexpr std::array<double, 3> kLimits = {0, 60, 1000};
  std::array<TextPart, 3> parts;
  for (std::size_t i = 0; i < kUnits.size(); ++i) {
    const std::size_t unit = text.find(kUnits[i]);
    if (unit == std::string_view::npos) return std::nullopt;
    const std::optional<TextPart> part = read_part(text.substr(0, unit), i == 0);
    if (!part || (i > 0 && part->value >= kLimits[i])) return std::nullopt;
    parts[i] = *part;
    text.remove_prefix(unit + kUnits[i].size());
  }
  if (!text.empty()) return std::nullopt;
  if (parts[0].real != parts[1].real || parts[1].real != parts[2].real) return std::nullopt;
  if (parts[0].real) {
    return boost::json::value(parts[0].value * 60 + parts[1].value + parts[2].value / 1000);
  }
  // Integer arithmetic keeps the test for whole seconds exact. 1 minute 30 seconds 0 milliseconds
  // is 90000 and gives the integer 90; with 500 milliseconds it is 90500 and gives the real 90.5.
  const __int128 milliseconds =
      static_cast<__int128>(parts[0].whole) * 60000 + parts[1].whole * 1000 + parts[2].whole;
  if (milliseconds % 1000 == 0 && milliseconds / 1000 >= std::numeric_limits<std::int64_t>::min() &&
      milliseconds / 1000 <= std::numeric_limits<std::int64_t>::max()) {
    return boost::json::value(static_cast<std::int64_t>(milliseconds / 1000));
  }
  return boost::json::value(static_cast<double>(milliseconds) / 1000);
}

}  // namespace

// Does not descend into the value of a special key, so a container there is an error. Other
// scalars stay as they are. Assigning values leaves the object's set of keys alone, so the
// iteration remains valid.
void replace_time_and_duration_recursive(boost::json::value& data) {
  if (boost::json::array* array = data.if_array()) {
    for (boost::json::value& element : *array) replace_time_and_duration_recursive(element);
  } else if (boost::json::object* object = data.if_object()) {
    for (boost::json::key_value_pair& member : *object) {
      const KeyKind kind = classify(member.key());
      if (kind == KeyKind::kOther) {
        replace_time_and_duration_recursive(member.value());
      } else {
        render_member(member, kind);
      }
    }
  }
}

// Any text is returned as it is, without a check that it has the duration layout.
boost::json::value convert_duration_seconds(const boost::json::value& seconds) {
  if (seconds.is_string()) return seconds;
  return render_number(seconds, "a number of seconds or a text",
                       [](auto number) { return seconds_text(number); });
}

// Stricter than the other two conversions: a text must contain "Minutes" to count as already
// rendered, and a text such as "90500" throws.
boost::json::value convert_duration_milliseconds(const boost::json::value& milliseconds) {
  if (const boost::json::string* text = milliseconds.if_string()) {
    if (std::string_view(*text).find("Minutes") != std::string_view::npos) return milliseconds;
  }
  return render_number(milliseconds, "a number of milliseconds or a text with \"Minutes\"",
                       [](auto number) { return milliseconds_text(number); });
}

boost::json::value epoch_to_human_readable(const boost::json::value& epoch_timestamp) {
  if (epoch_timestamp.is_string()) return epoch_timestamp;
  return render_number(epoch_timestamp, "epoch seconds or a text",
                       [](auto number) { return moment_text_checked(number); });
}

// Both layouts give seconds, even the one with milliseconds. No text fits both, since the first
// needs " Days " and ends in " Seconds", while the second ends in " Milliseconds". Rendered
// moments match neither and give no value.
std::optional<boost::json::value> parse_duration_text(std::string_view text) {
  if (std::optional<boost::json::value> seconds = parse_seconds_text(text)) return seconds;
  return parse_milliseconds_text(text);
}

}  // namespace velmora::tool
