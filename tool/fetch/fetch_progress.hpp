// File: what a fetch shows on the terminal while its requests are out.
//
// Several requests are in flight at once, so the status line names them all
// with how far the fetch has come; a request that the server asks to wait
// (a rate limit the library waits out) gets a line of its own, so that a run
// that seems to stand still says why.
#pragma once

#include <chrono>
#include <string>

#include "tool/fetch/request_batch.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora::tool {

/**
 * The status line of a batch: "Fetching " and the earliest request in flight
 * (the one the saves wait for), with " and N more" for the others in flight,
 * then " (D of T done)" when the batch holds more than one request, e.g.
 * "Fetching statistics and 3 more (0 of 10 done)". Short enough for a
 * terminal of 80 columns to keep its seconds in view. Empty when nothing is
 * in flight.
 */
std::string batch_status_text(const BatchState& state);

/**
 * The line for a rate-limit wait, e.g. "Waiting 5 s: the server
 * 127.0.0.1:8443 asks to slow down (HTTP status 429; retry 1 of 2)"; the wait
 * is the whole of it, spread included ("Waiting 2.2 s"). The host is escaped
 * for the terminal.
 */
std::string rate_limit_wait_text(const velmora::RateLimitWait& wait);

/** A span of time for a line, in seconds with tenths where they are not zero: "4 s", "1.5 s". */
std::string seconds_text(std::chrono::milliseconds span);

}  // namespace velmora::tool
