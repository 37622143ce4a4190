/*
 * Turns a Retry-After value into a wait, decides whether a request may spend it, and performs the
 * wait. A date goes through three readers built on DateReader, and the fields they find are
 * range-checked in one place before they become epoch seconds. RateLimitRetries keeps the count
 * and the time spent for one request, while RetrySpread keeps the latest planned retry per host,
 * so its answers depend on the order of calls.
 */
#include "velmora/internal/rate_limits.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>
#include <utility>

#include "velmora/internal/english_time.hpp"

namespace velmora::internal {
namespace {

// Reads the fixed shapes of RFC 9110's date forms from the front of a text.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : text_(text) {}

  // Consumes the text only on a match. Callers rely on this to try one alternative after another
  // from the same position.
  bool literal(std::string_view expected) {
    if (!text_.starts_with(expected)) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  // Takes exactly `count` digits and consumes nothing on failure: with a count of 2, "8:49" is
  // refused at the colon.
  std::optional<int> digits(std::size_t count) {
    if (text_.size() < count) return std::nullopt;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (text_[i] < '0' || text_[i] > '9') return std::nullopt;
      number = number * 10 + (text_[i] - '0');
    }
    text_.remove_prefix(count);
    return number;
  }

  // "Mon" ... "Sun", or "Monday" ... "Sunday"; the names are case-sensitive.
  bool day_name(bool full) {
    // Which name matched is not reported, so the day name has no influence on the resulting date.
    for (unsigned day = 0; day < 7; ++day) {
      const std::string_view name = english_weekday(std::chrono::weekday(day));
      if (literal(full ? name : name.substr(0, 3))) return true;
    }
    return false;
  }

  std::optional<int> month() {
    for (unsigned month = 1; month <= 12; ++month) {
      if (literal(english_month(std::chrono::month(month)).substr(0, 3))) {
        return static_cast<int>(month);
      }
    }
    return std::nullopt;
  }

  bool at_end() const { return text_.empty(); }

 private:
  // The part not read yet. It is a view, so the caller's text must outlive the reader.
  std::string_view text_;
};

// Numbers as read, with no range check; parse_http_date makes that check for all three forms.
struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Stores the time only once all three numbers are read. Values such as 24:00:00 pass here and are
// refused in parse_http_date.
bool read_time(DateReader& reader, DateFields& fields) {
  const auto hour = reader.digits(2);
  if (!hour || !reader.literal(":")) return false;
  const auto minute = reader.digits(2);
  if (!minute || !reader.literal(":")) return false;
  const auto second = reader.digits(2);
  if (!second) return false;
  fields.hour = *hour;
  fields.minute = *minute;
  fields.second = *second;
  return true;
}

// IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<DateFields> read_imf_fixdate(std::string_view text) {
  DateReader reader(text);
  DateFields fields;
  if (!reader.day_name(false) || !reader.literal(", ")) return std::nullopt;
  const auto day = reader.digits(2);
  if (!day || !reader.literal(" ")) return std::nullopt;
  const auto month = reader.month();
  if (!month || !reader.literal(" ")) return std::nullopt;
  const auto year = reader.digits(4);
  if (!year || !reader.literal(" ") || !read_time(reader, fields)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.at_end()) return std::nullopt;
  fields.year = *year;
  fields.month = *month;
  fields.day = *day;
  return fields;
}

// RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT", with a two-digit year.
std::optional<DateFields> read_rfc850_date(std::string_view text, int this_year) {
  DateReader reader(text);
  DateFields fields;
  // The full name is required, so "Sun, 06-Nov-94 ..." fails here, and the other two forms refuse
  // its dashes.
  if (!reader.day_name(true) || !reader.literal(", ")) return std::nullopt;
  const auto day = reader.digits(2);
  if (!day || !reader.literal("-")) return std::nullopt;
  const auto month = reader.month();
  if (!month || !reader.literal("-")) return std::nullopt;
  const auto year = reader.digits(2);
  if (!year || !reader.literal(" ") || !read_time(reader, fields)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.at_end()) return std::nullopt;
  // RFC 9110: a year more than 50 years ahead is the last past one with those digits.
  fields.year = this_year - this_year % 100 + *year;
  // In 2026, "94" first gives 2094, which is beyond 2076 and becomes 1994; "76" gives 2076 and
  // stays.
  if (fields.year > this_year + 50) fields.year -= 100;
  fields.month = *month;
  fields.day = *day;
  return fields;
}

// asctime: "Sun Nov  6 08:49:37 1994"; a one-digit day has a space in front.
std::optional<DateFields> read_asctime_date(std::string_view text) {
  DateReader reader(text);
  DateFields fields;
  if (!reader.day_name(false) || !reader.literal(" ")) return std::nullopt;
  const auto month = reader.month();
  if (!month || !reader.literal(" ")) return std::nullopt;
  // The separating space is already consumed, so a second one means a padded one-digit day: "Nov
  // 6" reads one digit, "Nov 16" reads two.
  const auto day = reader.literal(" ") ? reader.digits(1) : reader.digits(2);
  if (!day || !reader.literal(" ") || !read_time(reader, fields)) return std::nullopt;
  if (!reader.literal(" ")) return std::nullopt;
  const auto year = reader.digits(4);
  if (!year || !reader.at_end()) return std::nullopt;
  fields.year = *year;
  fields.month = *month;
  fields.day = *day;
  return fields;
}

std::int64_t epoch_seconds(std::chrono::system_clock::time_point moment) {
  return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

}  // namespace

std::optional<std::int64_t> parse_http_date(std::string_view text,
                                            std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
  // Each form reads the whole text from its start with a reader of its own, so a failed attempt
  // leaves nothing behind for the next.
  std::optional<DateFields> fields = read_imf_fixdate(text);
  if (!fields) fields = read_rfc850_date(text, static_cast<int>(today.year()));
  if (!fields) fields = read_asctime_date(text);
  if (!fields) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(fields->year),
                                         std::chrono::month(static_cast<unsigned>(fields->month)),
                                         std::chrono::day(static_cast<unsigned>(fields->day))};
  // A second of 60 is a leap second.
  if (!date.ok() || fields->hour > 23 || fields->minute > 59 || fields->second > 60) {
    return std::nullopt;
  }
  // The date has to be checked before this conversion, which would turn 31 February 1994 into 3
  // March instead of failing.
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  // For 06 Nov 1994 08:49:37 this is 9075 * 86400 + 28800 + 2940 + 37 = 784111777. A second of 60
  // carries over: 23:59:60 equals the following midnight.
  return days * 86400 + fields->hour * 3600 + fields->minute * 60 + fields->second;
}

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now) {
  // A sign, a space or a decimal point makes the value no plain number; it then goes to the date
  // forms, which refuse it too.
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 10;
    std::int64_t seconds = 0;
    for (const char digit : value) {
      // Below the bound, one more digit gives at most 9223372036854775799, which still fits in 64
      // bits. Once the bound is reached, a further digit sets the number back to the bound instead
      // of multiplying.
      seconds = seconds < kSaturated ? seconds * 10 + (digit - '0') : kSaturated;
    }
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::int64_t> moment = parse_http_date(value, now);
  if (!moment) return std::nullopt;
  // The fraction of the current second is dropped, so the wait can be up to a second too long but
  // not too short: at 10.9 a date of 12 gives 2.
  const std::int64_t ahead = *moment - epoch_seconds(now);
  return std::chrono::seconds(ahead > 0 ? ahead : 0);
}

std::optional<std::chrono::seconds> RateLimitRetries::next_wait(
    unsigned status, std::string_view retry_after, std::chrono::system_clock::time_point now) {
  // Cleared before any return, so that refused_wait() speaks of the latest answer alone.
  refused_wait_.reset();
  if (status != 429 && status != 503) return std::nullopt;
  if (retries_ >= kMaxRateLimitRetries) return std::nullopt;
  const std::optional<std::chrono::seconds> wait = parse_retry_after(retry_after, now);
  if (!wait) return std::nullopt;
  // Comparing with the remainder avoids adding a saturated wait to waited_, which could overflow.
  // A refused wait uses up neither a retry nor any of the time, so a shorter one may still be
  // granted later.
  if (*wait > kMaxRateLimitWaiting - waited_) {
    refused_wait_ = wait;
    return std::nullopt;
  }
  ++retries_;
  waited_ += *wait;
  return wait;
}

std::chrono::milliseconds RetrySpread::plan(const std::string& host, std::chrono::seconds delay,
                                            Clock::time_point now) {
  const Clock::time_point asked = now + delay;
  Clock::time_point planned = asked;
  const auto latest = latest_.find(host);
  // The server's delay is counted anew from the latest planned retry. Two retries asked at 1000 s
  // with a delay of 1 s are planned for 1001 s and for 1002 s plus kRetrySpacing, so the second
  // gets a spread of 1 s plus kRetrySpacing.
  if (latest != latest_.end()) planned = std::max(planned, latest->second + delay + kRetrySpacing);
  latest_[host] = planned;
  return std::chrono::duration_cast<std::chrono::milliseconds>(planned - asked);
}

// Both parameters are taken by value so that they live in the coroutine's frame while it is
// suspended.
boost::asio::awaitable<void> wait_out_rate_limit(RateLimitWait wait, RateLimitObserver observer) {
  if (observer) observer(wait);
  // The observer has been told by now even when there is nothing to wait for; no timer is started
  // then.
  if (wait.total().count() <= 0) co_return;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait.total());
  // With use_awaitable, a cancelled or failed wait leaves this coroutine as an exception.
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace velmora::internal
