/*
 * Turns times, optional numbers, plain text and JSON values into strings for a report. The three
 * date functions share one formatter and differ only in their format string, and percentages go
 * through the fixed-decimal writer. Values that cannot be written come back as a placeholder or an
 * empty string.
 */
#include "tool/report_text.hpp"

#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include <ctime>

namespace velmora::tool {
namespace {

std::string utc_text(std::int64_t seconds, const char* format) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char buffer[64];
  // gmtime_r fails when the year does not fit its field, and strftime returns 0 when the text and
  // its terminator exceed the buffer.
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
  // Tested first because to_chars would write an infinity or NaN as a word.
  if (!value || !std::isfinite(*value)) return {};
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string fixed_number(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return "\u2013";
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(buffer, end) : std::string("\u2013");
}

std::string percentage(std::optional<double> fraction) {
  // Repeats the test of fixed_number, since otherwise a missing value would come out as a dash
  // followed by "%". As an example, 0.2236 becomes 22.36 and then "22%".
  if (!fraction || !std::isfinite(*fraction)) return "\u2013";
  return fixed_number(*fraction * 100, 0) + "%";
}

std::string escape_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        // Each input character is looked at once, so the ampersand of an inserted entity is not
        // escaped again.
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string script_json(const boost::json::value& value) {
  const std::string json = boost::json::serialize(value);
  std::string escaped;
  escaped.reserve(json.size());
  // The three can only stand inside JSON strings, where \uXXXX means the same.
  for (const char c : json) {
    switch (c) {
      case '<':
        escaped += "\\u003c";
        break;
      case '>':
        escaped += "\\u003e";
        break;
      case '&':
        escaped += "\\u0026";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace velmora::tool
