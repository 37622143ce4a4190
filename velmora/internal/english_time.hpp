// File: the pieces of English date and time texts.
//
// The library and the tool render moments as texts such as "Monday, March 01,
// 2021 05:00:00 AM" whatever the C library's locale (strftime's names follow
// it), so the names are spelled out here once, and numbers are appended with
// std::to_chars, which no locale touches either.
#pragma once

#include <array>
#include <charconv>
#include <chrono>
#include <string>
#include <string_view>

namespace velmora {

/** The English name of a weekday ("Sunday" ... "Saturday"); empty when not ok(). */
constexpr std::string_view english_weekday(std::chrono::weekday day) {
  constexpr std::array<std::string_view, 7> kNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
  return day.ok() ? kNames[day.c_encoding()] : std::string_view();
}

/** The English name of a month ("January" ... "December"); empty when not ok(). */
constexpr std::string_view english_month(std::chrono::month month) {
  constexpr std::array<std::string_view, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  return month.ok() ? kNames[static_cast<unsigned>(month) - 1] : std::string_view();
}

/**
 * Appends an integer in plain decimal, a minus sign first when negative, with
 * zeros in front to make at least `min_digits` digits: (7, 2) gives "07".
 */
template <typename Integer>
void append_decimal(std::string& out, Integer value, int min_digits = 1) {
  std::array<char, 24> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (!digits.empty() && digits.front() == '-') {
    out.push_back('-');
    digits.remove_prefix(1);
  }
  if (static_cast<int>(digits.size()) < min_digits) {
    out.append(static_cast<std::size_t>(min_digits) - digits.size(), '0');
  }
  out.append(digits);
}

}  // namespace velmora
