/*
 * Checks the recognition of 429 records and the behaviour of PagePace under refusals, waits and
 * other errors. The tests feed it parsed answers and made-up waits and read back the verdict and
 * the pause; they never sleep, so long pauses cost no time.
 */
#include "tool/fetch/page_pace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "velmora/json.hpp"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using velmora::RateLimitWait;
using velmora::tool::PagePace;
using velmora::tool::PageVerdict;

const json::value kPage = velmora::parse_json(R"({"status":"success","data":{"matches":[]}})");
const json::value kRefusal = velmora::parse_json(
    R"({"status":"error","data":{"type":"http_error","message":"Too Many Requests"}})");
const json::value kNotFound =
    velmora::parse_json(R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})");

// Builds the wait that the library's observer would receive. PagePace reads only the status; the
// other fields just complete the record.
RateLimitWait wait_for(unsigned status, int retry) {
  return RateLimitWait{"my.callofduty.com", status, std::chrono::seconds(1), retry};
}

// Each rejected record breaks one condition: another code, a code held as a string, another
// phrase, another type, no type, a success, or a shape without the expected objects.
TEST(IsTooManyRequests, OnlyTheRecordOfA429) {
  struct Case {
    const char* answer;
    bool expected;
  };
  for (const Case& c : {
           Case{R"({"status":"error","data":{"type":"http_error","message":"Too Many Requests"}})",
                true},
           Case{R"({"status":"error","data":{"type":"http_error","message":"","status_code":429}})",
                true},
           Case{R"({"status":"error","data":{"type":"http_error","message":"","status_code":420}})",
                false},
           Case{R"({"status":"error","data":{"type":"http_error","message":"",)"
                R"("status_code":"429"}})",
                false},
           Case{R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})", false},
           Case{R"({"status":"error","data":{"type":"timeout","message":"Too Many Requests"}})",
                false},
           // The API's own error in its own words is no HTTP status.
           Case{R"({"status":"error","data":{"message":"Too Many Requests"}})", false},
           Case{
               R"({"status":"success","data":{"type":"http_error","message":"Too Many Requests"}})",
               false},
           Case{R"({"status":"error","data":["http_error"]})", false},
           Case{R"({"status":"error"})", false},
           Case{R"(["Too Many Requests"])", false},
           Case{R"(NaN)", false},
       }) {
    EXPECT_EQ(velmora::tool::is_too_many_requests(velmora::parse_json(c.answer)), c.expected)
        << c.answer;
  }
}

// The first wait is 0 because no answer has come in yet, not because the pause is 0; one answer is
// enough to bring in the full 1500 ms.
TEST(PagePace, NoWaitBeforeTheFirstPageThenThePause) {
  PagePace pace(1500ms);
  EXPECT_EQ(pace.wait_before_next(), 0ms);
  EXPECT_EQ(pace.answered(kPage), PageVerdict::kTake);
  EXPECT_EQ(pace.wait_before_next(), 1500ms);
  EXPECT_EQ(pace.answered(kPage), PageVerdict::kTake);
  EXPECT_EQ(pace.wait_before_next(), 1500ms);
}

// From 7000 ms, doubling gives 14000, which the cap cuts to 10000; the second refusal leaves it
// there.
TEST(PagePace, EachRefusalDoublesThePauseUpToTenSeconds) {
  struct Case {
    std::chrono::milliseconds start;
    std::vector<std::chrono::milliseconds> after_each_refusal;
  };
  for (const Case& c : {
           Case{1000ms, {2000ms, 4000ms, 8000ms, 10000ms, 10000ms}},
           // A pause of 0 or a short one starts over from a second.
           Case{0ms, {1000ms, 2000ms, 4000ms, 8000ms, 10000ms}},
           Case{300ms, {1000ms, 2000ms}},
           Case{600ms, {1200ms, 2400ms}},
           Case{7000ms, {10000ms, 10000ms}},
           // A pause beyond the cap to start with is not shortened.
           Case{20000ms, {20000ms, 20000ms}},
       }) {
    PagePace pace(c.start);
    // Five refusals in a row run past the four attempts of one page. The pause goes on growing
    // into the next page, because only the attempt count restarts.
    for (std::size_t i = 0; i < c.after_each_refusal.size(); ++i) {
      pace.answered(kRefusal);
      EXPECT_EQ(pace.pause(), c.after_each_refusal[i]) << c.start.count() << " ms, refusal " << i;
    }
    // The pause stays where it has come to: the walk remains polite.
    pace.answered(kPage);
    // A success does not bring the pause back down.
    EXPECT_EQ(pace.wait_before_next(), c.after_each_refusal.back()) << c.start.count();
  }
}

// A pause of 0 is enough here, since the verdict depends on the attempt count and not on the
// pause.
TEST(PagePace, APageIsAskedForAtMostFourTimesThenTheRefusalStands) {
  PagePace pace(0ms);
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kAskAgain);
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kAskAgain);
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kAskAgain);
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kTake);
  // The next page has its own attempts.
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kAskAgain);
  // A success on the second attempt also resets the count, so the refusal below is again a first
  // attempt.
  EXPECT_EQ(pace.answered(kPage), PageVerdict::kTake);
  EXPECT_EQ(pace.answered(kRefusal), PageVerdict::kAskAgain);
}

// A 404 would not change by waiting, so it is neither asked again nor allowed to slow the walk.
TEST(PagePace, OtherErrorsStandAtOnceAndKeepThePause) {
  PagePace pace(1000ms);
  EXPECT_EQ(pace.answered(kNotFound), PageVerdict::kTake);
  EXPECT_EQ(pace.pause(), 1000ms);
}

// Two waits within one request double the pause once, from 1000 to 2000 ms. The answer ends that
// request, so the next 429 wait may double it again, to 4000.
TEST(PagePace, A429TheLibraryWaitedOutSlowsDownOncePerRequest) {
  PagePace pace(1000ms);
  pace.answered(kPage);
  pace.rate_limit_waited(wait_for(429, 1));
  pace.rate_limit_waited(wait_for(429, 2));
  EXPECT_EQ(pace.pause(), 2000ms);
  // Answered after the waits: the page stands, the walk stays slower.
  EXPECT_EQ(pace.answered(kPage), PageVerdict::kTake);
  EXPECT_EQ(pace.wait_before_next(), 2000ms);
  pace.rate_limit_waited(wait_for(429, 1));
  EXPECT_EQ(pace.pause(), 4000ms);
}

// Only a 429 counts as a rate limit here; a 503 wait leaves the pause at 1000 ms.
TEST(PagePace, AServiceUnavailableWaitIsNoSlowDown) {
  PagePace pace(1000ms);
  pace.rate_limit_waited(wait_for(503, 1));
  EXPECT_EQ(pace.answered(kPage), PageVerdict::kTake);
  EXPECT_EQ(pace.pause(), 1000ms);
}

// "Slow Down" is not the phrase is_too_many_requests looks for and the record has no code, so only
// the waits reported before it make it a refusal.
TEST(PagePace, AfterWaitsFor429AnyHttpErrorIsTheRefusalWhateverItsPhrase) {
  const json::value slow_down = velmora::parse_json(
      R"({"status":"error","data":{"type":"http_error","message":"Slow Down"}})");
  PagePace pace(1000ms);
  pace.rate_limit_waited(wait_for(429, 1));
  pace.rate_limit_waited(wait_for(429, 2));
  EXPECT_EQ(pace.answered(slow_down), PageVerdict::kAskAgain);
  // Doubled once for the request, not once per wait and once more for its answer.
  EXPECT_EQ(pace.pause(), 2000ms);
  // Without waits before it, the phrase alone is no refusal.
  EXPECT_EQ(pace.answered(slow_down), PageVerdict::kTake);
}

// A fraction is shown only where there is one: 1500 ms reads as 1.5 s, 1000 ms as 1 s.
TEST(PagePace, PauseTextInSeconds) {
  struct Case {
    std::chrono::milliseconds pause;
    const char* text;
  };
  for (const Case& c :
       {Case{0ms, "pausing 0 s between pages"}, Case{1000ms, "pausing 1 s between pages"},
        Case{1500ms, "pausing 1.5 s between pages"}, Case{10000ms, "pausing 10 s between pages"}}) {
    EXPECT_EQ(PagePace(c.pause).pause_text(), c.text);
  }
}

}  // namespace
