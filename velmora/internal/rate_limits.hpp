// File: waiting out the rate limits a server announces.
//
// A 429 or 503 answer with Retry-After says when to ask again: after a number
// of seconds, or at an HTTP date. RateLimitRetries decides, answer by answer,
// whether one request waits and asks again, within the bounds of
// velmora/rate_limit.hpp; wait_out_rate_limit tells the observer and waits.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/rate_limit.hpp"

namespace velmora::internal {

/**
 * Reads an HTTP date in any of its three forms: IMF-fixdate ("Sun, 06 Nov 1994
 * 08:49:37 GMT"), and the obsolete RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT")
 * and asctime ("Sun Nov  6 08:49:37 1994") forms, exactly as RFC 9110 writes
 * them. Returns epoch seconds (UTC), or nothing for any other text. A two-digit
 * year is taken in the century that puts it at most 50 years after `now`.
 */
std::optional<std::int64_t> parse_http_date(std::string_view text,
                                            std::chrono::system_clock::time_point now);

/**
 * Reads a Retry-After value: delay-seconds (digits only) or an HTTP date.
 * Returns the wait from `now` (zero for a date already past; a huge number of
 * seconds saturates), or nothing for any other text.
 */
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

/** The rate-limit retries of one request. */
class RateLimitRetries {
 public:
  /**
   * The wait before the request is sent again after an answer with `status`
   * and `retry_after` (the field's value, empty when there is none), or
   * nothing when the answer stands: a status other than 429 and 503, no
   * readable Retry-After, kMaxRateLimitRetries retries made already, or a wait
   * beyond what is left of kMaxRateLimitWaiting (then the request does not
   * wait at all). A wait returned counts as made.
   */
  std::optional<std::chrono::seconds> next_wait(unsigned status, std::string_view retry_after,
                                                std::chrono::system_clock::time_point now);

  /** Retries granted so far. */
  int retries() const { return retries_; }

  /**
   * The wait the last answer asked for when it went beyond what is left of
   * kMaxRateLimitWaiting, so that the request did not wait at all; nothing
   * otherwise.
   */
  std::optional<std::chrono::seconds> refused_wait() const { return refused_wait_; }

 private:
  int retries_ = 0;
  std::chrono::seconds waited_{0};
  std::optional<std::chrono::seconds> refused_wait_;
};

/**
 * The retries that requests of one facade plan per server, spread so that
 * they go one after another (velmora/rate_limit.hpp): a retry goes when the
 * server asked, or the server's delay and kRetrySpacing after the latest
 * retry planned before it to the same host, whichever is later.
 */
class RetrySpread {
 public:
  using Clock = std::chrono::steady_clock;

  /** Plans a retry to `host` that the server asked for in `delay` at `now`; returns the spread. */
  std::chrono::milliseconds plan(const std::string& host, std::chrono::seconds delay,
                                 Clock::time_point now);

 private:
  std::map<std::string, Clock::time_point> latest_;
};

/** Tells `observer` (when it is set) of `wait`, then waits its total on the caller's executor. */
boost::asio::awaitable<void> wait_out_rate_limit(RateLimitWait wait, RateLimitObserver observer);

}  // namespace velmora::internal
