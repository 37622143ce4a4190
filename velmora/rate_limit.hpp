// File: how the library tells its caller that it waits out a rate limit.
//
// A server that answers 429 Too Many Requests, or 503 Service Unavailable,
// with a Retry-After field (seconds, or an HTTP date) is asked again after the
// wait it named: at most kMaxRateLimitRetries times and for at most
// kMaxRateLimitWaiting in all per request. An answer without a readable
// Retry-After, one more after the last retry, or one whose wait would go
// beyond what is left of the total ends the request with the transport error
// record of the HTTP error status, as any other error status does (a wait
// beyond the total is named in the record, velmora/transport_error.hpp). The
// caller may want to show the wait; the observer below is told before each one.
//
// Requests of one facade in flight together that are asked to wait by the same
// server do not all ask again at the moment it named, which would meet the
// same limit again for all but one: their retries go one after another, each
// kRetrySpacing more after the one before it than the server's delay.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "velmora/export.hpp"

namespace velmora {

/** The most times one request is sent again after rate-limit answers. */
inline constexpr int kMaxRateLimitRetries = 2;

/** The most one request waits in all for rate limits. */
inline constexpr std::chrono::seconds kMaxRateLimitWaiting{60};

/**
 * What a retry waits beyond the server's delay for each retry to the same
 * server planned before it by requests of the same facade: a margin for
 * timers and networks, so that two retries never reach a server that lets one
 * request through per delay closer together than that.
 */
inline constexpr std::chrono::milliseconds kRetrySpacing{200};

/** A wait the library is about to make before it sends a request again. */
struct VELMORA_EXPORT RateLimitWait {
  /** The server that asked for it: host, or host:port, as its address has it; never a path. */
  std::string host;
  /** The answer's status: 429 or 503. */
  unsigned status = 0;
  /** The wait the server asked for (zero when Retry-After named a moment already past). */
  std::chrono::seconds delay{0};
  /** Which retry follows the wait: 1 up to kMaxRateLimitRetries. */
  int retry = 0;
  /**
   * How much longer the request waits, because retries of other requests to
   * the same server come before it (see the file comment); zero for most.
   */
  std::chrono::milliseconds spread{0};

  /** The whole wait: delay and spread. */
  std::chrono::milliseconds total() const { return delay + spread; }
};

/**
 * Told of every rate-limit wait, on the thread and event loop that run the
 * request, just before the wait starts; the request goes on when it returns.
 * An exception it throws ends the request with that exception. It must not
 * call the facade's blocking forms: their event loop is the one it runs on.
 */
using RateLimitObserver = std::function<void(const RateLimitWait&)>;

}  // namespace velmora
