/*
 * Pins the exact text the report's number and moment writers give, with the edge cases beside the
 * plain ones: missing and infinite values, rounding, separators, and moments or durations too
 * large to write. The expected texts are what readers of the page and the CSV see, so a changed
 * expectation here means changed output there.
 */
#include "tool/report/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace velmora::tool {
namespace {

TEST(NumberText, WritesMomentsInUtc) {
  EXPECT_EQ(iso8601_utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(iso8601_utc(1614574800), "2021-03-01T05:00:00Z");
  // 59 seconds past the minute still read 05:00: the seconds are cut off, not rounded.
  EXPECT_EQ(date_time_utc(1614574859), "2021-03-01 05:00");
  EXPECT_EQ(date_utc(1614574859), "2021-03-01");
  // Moments before 1970 are negative and count back from the epoch.
  EXPECT_EQ(iso8601_utc(-1), "1969-12-31T23:59:59Z");
}

TEST(NumberText, WritesNumbers) {
  struct Case {
    std::optional<double> value;
    const char* shortest;
    const char* two_decimals;
    const char* percent;
  };
  // The rows run one value through three writers. 0.545 is stored a little above its decimal
  // value, so it rounds up to 0.55, unlike 1.005.
  const std::vector<Case> cases = {
      {12, "12", "12.00", "1200%"},
      {0.2236, "0.2236", "0.22", "22%"},
      {1.005, "1.005", "1.00", "100%"},  // 1.005 is a little below in binary
      {0.545, "0.545", "0.55", "55%"},
      {-3.5, "-3.5", "-3.50", "-350%"},
      {std::nullopt, "", "\u2013", "\u2013"},
      {std::numeric_limits<double>::infinity(), "", "\u2013", "\u2013"},
      {std::numeric_limits<double>::quiet_NaN(), "", "\u2013", "\u2013"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortest_number(c.value), c.shortest);
    EXPECT_EQ(fixed_number(c.value, 2), c.two_decimals);
    EXPECT_EQ(percentage(c.value), c.percent);
  }
}

TEST(NumberText, WritesCountsAndDurations) {
  EXPECT_EQ(count_text(0.0), "0");
  // Rounds down to three digits, so no separator appears.
  EXPECT_EQ(count_text(999.4), "999");
  EXPECT_EQ(count_text(1234567.0), "1,234,567");
  // The minus sign is not counted as a digit when the groups are formed.
  EXPECT_EQ(count_text(-1234.0), "-1,234");
  EXPECT_EQ(count_text(std::nullopt), "\u2013");
  EXPECT_EQ(duration_text(45 * 60), "45 min");
  // The 29 seconds over are less than half a minute and drop out; 30 would have given 13 min.
  EXPECT_EQ(duration_text(3 * 3600 + 12 * 60 + 29), "3 h 12 min");
  EXPECT_EQ(duration_text(2 * 86400 + 5 * 3600), "2 d 5 h");
  EXPECT_EQ(duration_text(1500.0 * 86400), "1,500 d 0 h");
}

TEST(NumberText, DurationsBeyondWhatMinutesHoldAreNoText) {
  const double infinity = std::numeric_limits<double>::infinity();
  // 60 * 2^63 seconds are exactly 2^63 minutes, the first count that a signed 64-bit integer
  // cannot hold.
  for (const double seconds : {infinity, -infinity, std::numeric_limits<double>::quiet_NaN(), 1e300,
                               -1e300, 60 * 0x1p63}) {
    EXPECT_EQ(duration_text(seconds), "\u2013") << seconds;
  }
  // The largest count of minutes that fits is still written.
  EXPECT_EQ(duration_text(60 * 0x1p62), "3,202,559,735,019,019 d 9 h");
}

TEST(NumberText, MomentsTheCLibraryCannotBreakDownAreAQuestionMark) {
  // At either end of int64 the year is some 292 billion away, more than the int in std::tm holds,
  // so the breakdown fails.
  for (const std::int64_t seconds :
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(date_time_utc(seconds), "?");
    EXPECT_EQ(iso8601_utc(seconds), "?");
  }
}

}  // namespace
}  // namespace velmora::tool
