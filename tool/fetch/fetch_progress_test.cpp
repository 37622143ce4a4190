/*
 * Checks the status line and the rate-limit line of a fetch on values built by hand, so neither a
 * server nor a terminal is needed. The formatting of seconds is covered through the rate-limit
 * line.
 */
#include "tool/fetch/fetch_progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using velmora::RateLimitWait;
using velmora::tool::BatchState;

TEST(BatchStatusText, NamesWhatIsInFlightAndHowFarTheBatchHasCome) {
  struct Case {
    std::vector<std::string> in_flight;
    std::size_t ended;
    std::size_t total;
    const char* expected;
  };
  // A total of 1 drops the count in brackets, four requests in flight read as "3 more", and an
  // empty list gives an empty text even though 2 of 2 have ended.
  for (const Case& c : {
           Case{{"season loot"}, 0, 1, "Fetching season loot"},
           Case{{"statistics", "match history"},
                0,
                2,
                "Fetching statistics and 1 more (0 of 2 done)"},
           Case{{"match history"}, 1, 2, "Fetching match history (1 of 2 done)"},
           Case{{"connected accounts", "friend feed", "event feed", "COD Point balance"},
                14,
                16,
                "Fetching connected accounts and 3 more (14 of 16 done)"},
           Case{{}, 2, 2, ""},
       }) {
    EXPECT_EQ(velmora::tool::batch_status_text(BatchState{c.in_flight, c.ended, c.total}),
              c.expected);
  }
}

TEST(RateLimitWaitText, SaysHowLongWhoAndWhichRetry) {
  EXPECT_EQ(velmora::tool::rate_limit_wait_text(
                RateLimitWait{"127.0.0.1:8443", 429, std::chrono::seconds(5), 1}),
            "Waiting 5 s: the server 127.0.0.1:8443 asks to slow down (HTTP status 429; retry 1 "
            "of 2)");
  // A wait of zero still gets a full line, with "0 s".
  EXPECT_EQ(velmora::tool::rate_limit_wait_text(
                RateLimitWait{"my.callofduty.com", 503, std::chrono::seconds(0), 2}),
            "Waiting 0 s: the server my.callofduty.com asks to slow down (HTTP status 503; retry "
            "2 of 2)");
}

TEST(RateLimitWaitText, CountsTheSpreadBehindOtherRetries) {
  RateLimitWait wait{"127.0.0.1:8443", 429, std::chrono::seconds(1), 1};
  // The spread is added to the wait asked for: 1 s plus 1200 ms is shown as 2.2 s.
  wait.spread = std::chrono::milliseconds(1200);
  EXPECT_EQ(velmora::tool::rate_limit_wait_text(wait),
            "Waiting 2.2 s: the server 127.0.0.1:8443 asks to slow down (HTTP status 429; retry 1 "
            "of 2)");
}

TEST(RateLimitWaitText, EscapesAHostThatCouldMoveTheCursor) {
  const std::string text = velmora::tool::rate_limit_wait_text(
      RateLimitWait{"evil\x1b[2J.example", 429, std::chrono::seconds(1), 1});
  // The raw ESC byte must be gone and the readable part kept; the exact form of the escape is left
  // open here.
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("evil"), std::string::npos) << text;
}

}  // namespace
