#include "tool/report/number_text.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

namespace velmora::tool {
namespace {

std::string utc_text(std::int64_t seconds, const char* format) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char buffer[64];
  // gmtime_r gives null when the year does not fit its field. strftime gives 0 when the text does
  // not fit, and the buffer's content is then unspecified, so it is not read.
  if (::gmtime_r(&time, &parts) == nullptr ||
      std::strftime(buffer, sizeof buffer, format, &parts) == 0) {
    return "?";
  }
  return buffer;
}

}  // namespace

std::string iso8601_utc(std::int64_t seconds) { return utc_text(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

std::string date_time_utc(std::int64_t seconds) { return utc_text(seconds, "%Y-%m-%d %H:%M"); }

std::string date_utc(std::int64_t seconds) { return utc_text(seconds, "%Y-%m-%d"); }

std::string shortest_number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return {};
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value);
  // to_chars writes no terminating zero, so the text is built from the two ends.
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string fixed_number(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return "\u2013";
  char buffer[64];
  // Fixed notation writes out all digits: 1e300 needs 301, more than the buffer holds, and the
  // error then gives the dash.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(buffer, end) : std::string("\u2013");
}

std::string percentage(std::optional<double> fraction) {
  // Checked before the call below, so that a missing value is a bare dash without a percent sign.
  if (!fraction || !std::isfinite(*fraction)) return "\u2013";
  return fixed_number(*fraction * 100, 0) + "%";
}

std::string count_text(std::optional<double> count) {
  if (!count) return "\u2013";
  std::string digits = fixed_number(*count, 0);
  const std::size_t start = digits.starts_with('-') ? 1 : 0;
  // Goes from the right, so an insert does not shift the places still to come: "1234567" becomes
  // "1234,567", then "1,234,567". `start` keeps a comma from following the minus sign. The dash is
  // three bytes in UTF-8, too short for a comma.
  for (std::size_t at = digits.size(); at > start + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string duration_text(double seconds) {
  // Rounded before it is split, so 3599 seconds are 60 minutes and read "1 h 0 min".
  const double whole_minutes = std::round(seconds / 60);
  // Both bounds are powers of two and exact: what lies within them converts.
  if (!(whole_minutes >= -0x1p63 && whole_minutes < 0x1p63)) return "\u2013";
  const auto minutes = static_cast<long long>(whole_minutes);
  const long long days = minutes / 1440;
  const long long hours = minutes / 60 % 24;
  if (days > 0) return count_text(static_cast<double>(days)) + " d " + std::to_string(hours) + " h";
  if (hours > 0) return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
  return std::to_string(minutes % 60) + " min";
}

}  // namespace velmora::tool
