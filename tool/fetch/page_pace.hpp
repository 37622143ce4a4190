// File: the pace of a walk through pages of the API, polite under rate limits.
//
// A walk asks for one page after another (the backfill's match history, a
// gap in the archive) and pauses between them for the API's rate limits.
// When the API still refuses a page with 429 Too Many Requests after the
// library's own waits (velmora/rate_limit.hpp: at most two, at most 60 s),
// the walk need not fail: it slows down, doubling its pause up to
// kMaxPagePause, and asks for the same page again, a few times at most. A 429
// that the library waited out slows the walk down too, since the next pages
// would meet the same limit.
//
// Use, in the loop of a walk (one PagePace per walk, on its thread; the
// walk of the archive hears the waits through RateLimitLines::hookup):
//
//   PagePace pace(options.pause);
//   api.set_rate_limit_observer([&](const velmora::RateLimitWait& wait) {
//     pace.rate_limit_waited(wait);     // and show the wait on the terminal
//   });
//   for (;;) {
//     std::this_thread::sleep_for(pace.wait_before_next());
//     const json::value answer = api.ModernWarfare.combatHistoryWithDate(...);
//     if (pace.answered(answer) == PageVerdict::kAskAgain) continue;  // same page
//     ...  // the answer stands: merge a success, stop at an error as before
//   }
//
// The observer must be taken off (an empty one set) before `pace` goes.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <string>

#include "velmora/rate_limit.hpp"

namespace velmora::tool {

/** The longest pause a slow-down makes; a longer pause to start with is kept. */
inline constexpr std::chrono::milliseconds kMaxPagePause{10000};

/**
 * The pause after the first slow-down when the walk paused less than half of
 * it (a pause of 0, as tests use, doubled would stay 0).
 */
inline constexpr std::chrono::milliseconds kFirstSlowDownPause{1000};

/** How many times one page is asked for at most: the first time and the ones after refusals. */
inline constexpr int kMaxPageAttempts = 4;

/**
 * Whether `answer` is the record of a 429 Too Many Requests: an HTTP error
 * record (velmora/transport_error.hpp) whose message is the status's reason
 * phrase, or whose status_code is 429 when the server sent no phrase.
 */
bool is_too_many_requests(const boost::json::value& answer);

/** What to do with a page's answer. */
enum class PageVerdict {
  /** The answer stands: a success, another error, or a refusal after the last attempt. */
  kTake,
  /** The API refused the page for its rate: ask for the same page again, after the pause. */
  kAskAgain,
};

/** The pauses of one walk, told of every answer and every rate-limit wait. */
class PagePace {
 public:
  /** Pauses `pause` between pages until the API asks to slow down. */
  explicit PagePace(std::chrono::milliseconds pause);

  /** The wait before the next request: none before the first, the pause after that. */
  std::chrono::milliseconds wait_before_next() const;

  /** The pause between pages as it stands. */
  std::chrono::milliseconds pause() const { return pause_; }

  /**
   * Told of a wait the library makes within the request in flight (its
   * rate-limit observer): a 429 slows the walk down, once per request.
   */
  void rate_limit_waited(const velmora::RateLimitWait& wait);

  /**
   * Told of the answer to the request just made. A 429 refusal (or an HTTP
   * error record of a request that met 429 waits, whatever its phrase) slows
   * the walk down, once per request, and is kAskAgain while the page has been
   * asked for fewer than kMaxPageAttempts times; anything else is kTake, and
   * the next request is a new page's first attempt.
   */
  PageVerdict answered(const boost::json::value& answer);

  /** For a line on the terminal once the pause has grown: "pausing 4 s between pages". */
  std::string pause_text() const;

 private:
  void slow_down();

  std::chrono::milliseconds pause_;
  bool asked_ = false;
  int attempts_ = 0;
  // Whether the request in flight has slowed the walk down already.
  bool slowed_ = false;
  // Whether the request in flight met a 429 that the library waited out.
  bool waited_for_429_ = false;
};

}  // namespace velmora::tool
