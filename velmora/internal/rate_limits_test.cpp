/*
 * Checks date reading, Retry-After reading, the retry budget of one request, the spreading of
 * retries per host and the wait itself. All but the last work on fixed moments passed in as `now`,
 * so their results do not depend on the clock of the machine. The budget and spread tests feed one
 * object a sequence of calls, where the order of the steps is part of what is checked. The wait
 * test runs the coroutine to completion and takes at least a second of real time.
 */
#include "velmora/internal/rate_limits.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "velmora/internal/run_blocking.hpp"

namespace velmora::internal {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Sun, 06 Nov 1994 08:49:37 GMT, the example date of RFC 9110.
constexpr std::int64_t kExampleDate = 784111777;

// Makes a clock value from epoch seconds, so that a test can choose its own present.
system_clock::time_point at(std::int64_t epoch_seconds) {
  return system_clock::time_point(seconds(epoch_seconds));
}

// 2026-01-01 00:00:00 UTC: two-digit years up to 76 are in this century.
const system_clock::time_point kIn2026 = at(1767225600);

TEST(ParseHttpDate, ReadsTheThreeFormsOfRfc9110) {
  struct Case {
    std::string text;
    std::int64_t expected;
  };
  // Besides the example date in each form, the cases cover a two-digit asctime day ten days later,
  // a two-digit year exactly 50 years ahead (76 is 2076), the epoch itself, and a leap second that
  // equals 2027-01-01 00:00:00.
  for (const Case& c : {
           Case{"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate},
           Case{"Sunday, 06-Nov-94 08:49:37 GMT", kExampleDate},
           Case{"Sun Nov  6 08:49:37 1994", kExampleDate},
           Case{"Wed Nov 16 08:49:37 1994", kExampleDate + 10 * 86400},
           Case{"Wednesday, 01-Jan-76 00:00:00 GMT", 3345062400},
           Case{"Thu, 01 Jan 1970 00:00:00 GMT", 0},
           Case{"Thu, 31 Dec 2026 23:59:60 GMT", 1798761600},
       }) {
    const auto parsed = parse_http_date(c.text, kIn2026);
    // An assertion rather than an expectation, because the next line reads the optional and must
    // not run when it is empty.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseHttpDate, TwoDigitYearMoreThanFiftyYearsAheadIsInThePast) {
  // From 2026, "77" would be 2077, 51 years ahead: it is 1977.
  const auto parsed = parse_http_date("Saturday, 01-Jan-77 00:00:00 GMT", kIn2026);
  ASSERT_TRUE(parsed.has_value());
  // 1 January 1977 is 2557 days after the epoch: 7 * 365 plus the leap days of 1972 and 1976. 2557
  // * 86400 = 220924800.
  EXPECT_EQ(*parsed, 220924800);
}

TEST(ParseHttpDate, RefusesEverythingElse) {
  // Most of these are a valid form with one thing changed, so that a reader which became more
  // lenient in that one point would be noticed.
  for (const std::string text : {
           "",
           "sun, 06 Nov 1994 08:49:37 GMT",  // day names are case-sensitive
           "Sun, 6 Nov 1994 08:49:37 GMT",   // IMF-fixdate has two-digit days
           "Sun, 06 Nov 94 08:49:37 GMT",    // and four-digit years
           "Sun 06 Nov 1994 08:49:37 GMT",   // no comma
           "Sunday, 06 Nov 1994 08:49:37 GMT",
           "Sun, 06 Nov 1994 08:49:37 UTC",
           "Sun, 06 Nov 1994 08:49:37 GMT ",  // nothing may follow
           "Sun, 06 Nov 1994 8:49:37 GMT",
           "Sun, 31 Feb 1994 08:49:37 GMT",  // no such day
           "Sun, 06 Nov 1994 24:00:00 GMT",
           "Sun, 06 Nov 1994 08:60:00 GMT",
           "Sun, 06 Foo 1994 08:49:37 GMT",
           "Sun, 06-Nov-94 08:49:37 GMT",  // RFC 850 has full day names
           "Sun Nov 6 08:49:37 1994",      // asctime pads one-digit days with a space
           "Sun Nov  6 08:49:37 1994 GMT",
           "1994-11-06T08:49:37Z",
       }) {
    EXPECT_FALSE(parse_http_date(text, kIn2026).has_value()) << text;
  }
}

TEST(ParseRetryAfter, ReadsDelaySecondsAndDates) {
  // The present is the example date itself, so an expected wait is simply the distance to it:
  // 08:50:37 is 60 seconds after 08:49:37.
  const system_clock::time_point now = at(kExampleDate);
  struct Case {
    std::string value;
    std::optional<seconds> expected;
  };
  // Zero seconds and nothing are different results: zero means asking again at once, nothing means
  // that the value could not be read.
  for (const Case& c : {
           Case{"0", seconds(0)},
           Case{"1", seconds(1)},
           Case{"120", seconds(120)},
           Case{"007", seconds(7)},
           Case{"Sun, 06 Nov 1994 08:50:37 GMT", seconds(60)},
           Case{"Sunday, 06-Nov-94 08:49:38 GMT", seconds(1)},
           Case{"Sun, 06 Nov 1994 08:49:37 GMT", seconds(0)},
           Case{"Sun, 06 Nov 1994 08:48:37 GMT", seconds(0)},  // already past: at once
           Case{"", std::nullopt},
           Case{"-1", std::nullopt},
           Case{"+5", std::nullopt},
           Case{"1.5", std::nullopt},
           Case{"1e3", std::nullopt},
           Case{" 1", std::nullopt},
           Case{"1 ", std::nullopt},
           Case{"soon", std::nullopt},
           Case{"Sun, 06 Nov 1994", std::nullopt},
       }) {
    EXPECT_EQ(parse_retry_after(c.value, now), c.expected) << '"' << c.value << '"';
  }
}

TEST(ParseRetryAfter, HugeDelaySaturatesInsteadOfOverflowing) {
  // Forty digits are far more than the 19 that a signed 64-bit number can hold. The check is only
  // that the result stays huge and positive, so the exact saturated value may change without
  // breaking this test.
  const auto parsed = parse_retry_after(std::string(40, '9'), kIn2026);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_GT(*parsed, seconds(1'000'000'000));
}

TEST(RateLimitRetries, GrantsAtMostTwoWaitsWithinSixtySeconds) {
  struct Answer {
    unsigned status;
    std::string retry_after;
    // The wait expected for this answer, or nothing when the answer stands.
    std::optional<seconds> wait;
  };
  struct Case {
    const char* name;
    std::vector<Answer> answers;
  };
  // The limits are inclusive: after 60 seconds are spent, a wait of 0 still fits, and 30 + 30 is
  // granted while 30 + 31 is not.
  const std::vector<Case> cases = {
      {"two retries, then the answer stands",
       {{429, "1", seconds(1)}, {429, "1", seconds(1)}, {429, "1", std::nullopt}}},
      {"503 with Retry-After", {{503, "2", seconds(2)}, {503, "0", seconds(0)}}},
      {"503 without Retry-After", {{503, "", std::nullopt}}},
      {"429 without Retry-After", {{429, "", std::nullopt}}},
      {"unreadable Retry-After", {{429, "in a minute", std::nullopt}}},
      {"other statuses",
       {{200, "1", std::nullopt},
        {404, "1", std::nullopt},
        {500, "1", std::nullopt},
        {502, "1", std::nullopt}}},
      {"the whole minute at once", {{429, "60", seconds(60)}, {429, "0", seconds(0)}}},
      {"more than a minute is not waited", {{429, "61", std::nullopt}}},
      {"the second wait beyond the minute", {{429, "30", seconds(30)}, {503, "31", std::nullopt}}},
      {"the second wait up to the minute", {{429, "30", seconds(30)}, {503, "30", seconds(30)}}},
  };
  for (const Case& c : cases) {
    // A new object for each case, since the count and the time spent carry over from answer to
    // answer.
    RateLimitRetries retries;
    int granted = 0;
    for (const Answer& answer : c.answers) {
      EXPECT_EQ(retries.next_wait(answer.status, answer.retry_after, kIn2026), answer.wait)
          << c.name << ": " << answer.status << " " << answer.retry_after;
      // Tests whether a wait is present, not how long it is, so a granted wait of zero seconds
      // counts as a retry too.
      if (answer.wait) ++granted;
    }
    EXPECT_EQ(retries.retries(), granted) << c.name;
  }
}

TEST(RateLimitRetries, NamesTheWaitItRefusedForBeingTooLong) {
  RateLimitRetries retries;
  // Refusing 120 seconds spends nothing, which is why the one-second wait after it is still
  // granted.
  EXPECT_EQ(retries.next_wait(429, "120", kIn2026), std::nullopt);
  EXPECT_EQ(retries.refused_wait(), seconds(120));
  // A wait granted, or an answer refused for another reason, names none.
  EXPECT_EQ(retries.next_wait(429, "1", kIn2026), seconds(1));
  EXPECT_EQ(retries.refused_wait(), std::nullopt);
  // An empty value is refused as unreadable, not as too long, so there is no wait to name.
  EXPECT_EQ(retries.next_wait(429, "", kIn2026), std::nullopt);
  EXPECT_EQ(retries.refused_wait(), std::nullopt);
}

TEST(RetrySpread, RetriesToOneServerGoOneAfterAnotherOthersWhenAsked) {
  using std::chrono::milliseconds;
  RetrySpread spread;
  const RetrySpread::Clock::time_point now{seconds(1000)};
  struct Step {
    const char* host;
    seconds delay;
    RetrySpread::Clock::time_point at;
    milliseconds spread;
  };
  // The distance between two planned retries when the server asks for one second: that second plus
  // kRetrySpacing.
  const milliseconds spacing = seconds(1) + kRetrySpacing;
  // The steps share one RetrySpread. The first three plan "api" for 1001 s, then one and two
  // spacings later, and "other" is unaffected. The last step asks for 1006 s, while the queue
  // would allow 1004 s plus three times kRetrySpacing, so its zero spread holds as long as
  // kRetrySpacing is at most two thirds of a second.
  for (const Step& step : {
           Step{"api", seconds(1), now, milliseconds(0)},
           Step{"api", seconds(1), now, spacing},
           Step{"api", seconds(1), now, 2 * spacing},
           Step{"other", seconds(1), now, milliseconds(0)},
           // Once the planned retries are behind, a retry goes when the server asked.
           Step{"api", seconds(1), now + seconds(5), milliseconds(0)},
       }) {
    EXPECT_EQ(spread.plan(step.host, step.delay, step.at), step.spread) << step.host;
  }
}

TEST(WaitOutRateLimit, TellsTheObserverThenWaits) {
  std::vector<RateLimitWait> told;
  const auto started = std::chrono::steady_clock::now();
  // Capturing `told` by reference is fine because run_blocking returns only after the coroutine
  // has finished.
  run_blocking(wait_out_rate_limit({"api.example:443", 429, seconds(1), 1},
                                   [&told](const RateLimitWait& wait) { told.push_back(wait); }));
  // Only a lower bound is checked, since a timer may fire late on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - started, seconds(1));
  // Has to stop the test on a mismatch, as the lines below index the first element.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].host, "api.example:443");
  EXPECT_EQ(told[0].status, 429u);
  EXPECT_EQ(told[0].delay, seconds(1));
  EXPECT_EQ(told[0].retry, 1);
  // Without an observer it only waits.
  run_blocking(wait_out_rate_limit({"api.example", 503, seconds(0), 2}, nullptr));
}

}  // namespace
}  // namespace velmora::internal
