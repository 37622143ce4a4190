#include "velmora/internal/set_cookie.hpp"

#include <array>
#include <cctype>
#include <limits>
#include <vector>

namespace velmora::internal {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// RFC 6265 section 5.1.1: the characters that separate the tokens of a date.
bool is_date_delimiter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
         (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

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
  if (count < min || (pos < token.size() && is_digit(token[pos]))) return std::nullopt;
  return number;
}

struct TimeOfDay {
  int hour, minute, second;
};

std::optional<TimeOfDay> read_time(std::string_view token) {
  std::size_t pos = 0;
  const auto hour = read_digits(token, pos, 1, 2);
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

std::optional<int> read_month(std::string_view token) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (equals_ignoring_case(token.substr(0, 3), kMonths[i])) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Max-Age: an optional minus sign and digits; huge values saturate.
std::optional<std::int64_t> read_max_age(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    if (number < std::numeric_limits<std::int64_t>::max() / 10) number = number * 10 + (c - '0');
  }
  return negative ? -number : number;
}

}  // namespace

std::optional<std::int64_t> parse_cookie_date(std::string_view text) {
  std::optional<TimeOfDay> time;
  std::optional<int> day, month, year;
  for (const std::string_view token : date_tokens(text)) {
    if (!time && (time = read_time(token))) continue;
    if (!day && (day = read_number(token, 1, 2))) continue;
    if (!month && (month = read_month(token))) continue;
    if (!year) year = read_number(token, 2, 4);
  }
  if (!time || !day || !month || !year) return std::nullopt;
  int full_year = *year;
  if (full_year >= 70 && full_year <= 99) full_year += 1900;
  if (full_year >= 0 && full_year <= 69) full_year += 2000;
  if (full_year < 1601 || *day < 1 || *day > days_in_month(full_year, *month) || time->hour > 23 ||
      time->minute > 59 || time->second > 59) {
    return std::nullopt;
  }
  return days_from_civil(full_year, *month, *day) * 86400 + time->hour * 3600 + time->minute * 60 +
         time->second;
}

std::optional<SetCookie> parse_set_cookie(std::string_view field, std::int64_t now_seconds) {
  const std::size_t pair_end = field.find(';');
  const std::string_view pair = field.substr(0, pair_end);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie;
  cookie.name = trim_blanks(pair.substr(0, equals));
  cookie.value = trim_blanks(pair.substr(equals + 1));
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
    const std::string_view name = trim_blanks(attribute.substr(0, attribute_equals));
    const std::string_view value = attribute_equals == std::string_view::npos
                                       ? std::string_view()
                                       : trim_blanks(attribute.substr(attribute_equals + 1));
    if (equals_ignoring_case(name, "max-age")) {
      if (const auto seconds = read_max_age(value)) max_age = seconds;
    } else if (equals_ignoring_case(name, "expires")) {
      if (const auto moment = parse_cookie_date(value)) expires = moment;
    }
  }
  if (max_age) {
    cookie.expired = *max_age <= 0;
  } else if (expires) {
    cookie.expired = *expires <= now_seconds;
  }
  return cookie;
}

}  // namespace velmora::internal
