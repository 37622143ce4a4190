/*
 * Turns one header field into a name, a value and a verdict on whether the cookie has already
 * expired, keeping no state between calls. parse_set_cookie cuts the field at semicolons, hands
 * Max-Age text to read_max_age and Expires text to parse_cookie_date, and weighs the two results
 * only after the last attribute. parse_cookie_date splits its text into tokens and offers them to
 * small readers, which answer with an empty optional when a token does not fit, so malformed input
 * shows up as a missing value.
 */
#include "velmora/internal/set_cookie.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <vector>

#include "velmora/internal/ascii.hpp"
#include "velmora/internal/english_time.hpp"

namespace velmora::internal {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// RFC 6265 section 5.1.1: the characters that separate the tokens of a date.
bool is_date_delimiter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The colon (0x3A) falls in the gap between two ranges, so "08:49:37" stays one token for
  // read_time, while the hyphens of "06-Nov-94" split it into day, month and year.
  return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
         (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// The tokens are views into `text` and are valid only as long as its characters are. Runs of
// delimiters yield no empty token.
std::vector<std::string_view> date_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_date_delimiter(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_date_delimiter(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// Reads min..max digits at `pos`; the digits must not be followed by another digit.
std::optional<int> read_digits(std::string_view token, std::size_t& pos, std::size_t min,
                               std::size_t max) {
  int number = 0;
  std::size_t count = 0;
  while (pos < token.size() && is_digit(token[pos]) && count < max) {
    number = number * 10 + (token[pos] - '0');
    ++pos;
    ++count;
  }
  // A longer number is rejected, not cut: with a maximum of 2, "1994" stops after 19, sees another
  // digit and gives nothing, which keeps a year from passing as a day. Other trailing characters
  // are accepted.
  if (count < min || (pos < token.size() && is_digit(token[pos]))) return std::nullopt;
  return number;
}

struct TimeOfDay {
  int hour, minute, second;
};

std::optional<TimeOfDay> read_time(std::string_view token) {
  std::size_t pos = 0;
  const auto hour = read_digits(token, pos, 1, 2);
  // The size test must come before `token[pos++]`, which reads the colon and steps over it.
  if (!hour || pos >= token.size() || token[pos++] != ':') return std::nullopt;
  const auto minute = read_digits(token, pos, 1, 2);
  if (!minute || pos >= token.size() || token[pos++] != ':') return std::nullopt;
  const auto second = read_digits(token, pos, 1, 2);
  if (!second) return std::nullopt;
  return TimeOfDay{*hour, *minute, *second};
}

std::optional<int> read_number(std::string_view token, std::size_t min, std::size_t max) {
  std::size_t pos = 0;
  return read_digits(token, pos, min, max);
}

// A month token begins with the first three letters of the month's name.
std::optional<int> read_month(std::string_view token) {
  if (token.size() < 3) return std::nullopt;
  for (unsigned month = 1; month <= 12; ++month) {
    const std::string_view name = english_month(std::chrono::month(month));
    if (ascii_equal_ignore_case(token.substr(0, 3), name.substr(0, 3))) {
      return static_cast<int>(month);
    }
  }
  return std::nullopt;
}

// Max-Age: an optional minus sign and digits; huge values saturate.
std::optional<std::int64_t> read_max_age(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    // Once another step could overflow, further digits are checked but no longer added: a long run
    // of nines stops growing at eighteen of them, still a large positive number.
    if (number < std::numeric_limits<std::int64_t>::max() / 10) number = number * 10 + (c - '0');
  }
  return negative ? -number : number;
}

}  // namespace

std::optional<std::int64_t> parse_cookie_date(std::string_view text) {
  std::optional<TimeOfDay> time;
  std::optional<int> day, month, year;
  for (const std::string_view token : date_tokens(text)) {
    // A token goes to the first empty slot that accepts it. In "Sun Nov  6 08:49:37 1994", "Sun"
    // fits none, "6" becomes the day, and "1994" reaches the year because the other slots are
    // taken.
    if (!time && (time = read_time(token))) continue;
    if (!day && (day = read_number(token, 1, 2))) continue;
    if (!month && (month = read_month(token))) continue;
    if (!year) year = read_number(token, 2, 4);
  }
  if (!time || !day || !month || !year) return std::nullopt;
  int full_year = *year;
  // 94 becomes 1994 and 69 becomes 2069; a three-digit year stays as it is and fails the lower
  // bound below.
  if (full_year >= 70 && full_year <= 99) full_year += 1900;
  if (full_year >= 0 && full_year <= 69) full_year += 2000;
  const std::chrono::year_month_day date{std::chrono::year(full_year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The date must be checked before the conversion to days, which would carry 30 February over
  // into March.
  if (full_year < 1601 || !date.ok() || time->hour > 23 || time->minute > 59 || time->second > 59) {
    return std::nullopt;
  }
  // For 6 November 1994, 08:49:37, this is 9075 * 86400 + 31777 = 784111777.
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * 86400 + time->hour * 3600 + time->minute * 60 + time->second;
}

std::optional<SetCookie> parse_set_cookie(std::string_view field, std::int64_t now_seconds) {
  const std::size_t pair_end = field.find(';');
  const std::string_view pair = field.substr(0, pair_end);
  // Only the first "=" separates, so "a=b=c" gives the value "b=c".
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie;
  cookie.name = strip_ascii_whitespace(pair.substr(0, equals));
  cookie.value = strip_ascii_whitespace(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;

  std::optional<std::int64_t> max_age;
  std::optional<std::int64_t> expires;
  std::string_view attributes =
      pair_end == std::string_view::npos ? std::string_view() : field.substr(pair_end + 1);
  while (!attributes.empty()) {
    const std::size_t end = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    const std::size_t attribute_equals = attribute.find('=');
    const std::string_view name = strip_ascii_whitespace(attribute.substr(0, attribute_equals));
    const std::string_view value =
        attribute_equals == std::string_view::npos
            ? std::string_view()
            : strip_ascii_whitespace(attribute.substr(attribute_equals + 1));
    if (ascii_equal_ignore_case(name, "max-age")) {
      // An unreadable value leaves an earlier one standing; of several readable ones the last
      // counts.
      if (const auto seconds = read_max_age(value)) max_age = seconds;
    } else if (ascii_equal_ignore_case(name, "expires")) {
      if (const auto moment = parse_cookie_date(value)) expires = moment;
    }
  }
  // Without either attribute `expired` keeps its default of false.
  if (max_age) {
    cookie.expired = *max_age <= 0;
  } else if (expires) {
    cookie.expired = *expires <= now_seconds;
  }
  return cookie;
}

}  // namespace velmora::internal
