// File: what a fetch shows on the terminal while its requests are out.
//
// Several requests are in flight at once, so the status line names them all
// with how far the fetch has come; a request that the server asks to wait
// (a rate limit the library waits out) gets a line of its own, so that a run
// that seems to stand still says why.
#pragma once

#include <string>

#include "tool/fetch/request_batch.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora::tool {

/**
 * The status line of a batch: "Fetching " and the labels in flight joined by
 * ", ", then " (N of M done)" when the batch holds more than one request,
 * e.g. "Fetching statistics, match history (0 of 2 done)". Empty when nothing
 * is in flight.
 */
std::string batch_status_text(const BatchState& state);

/**
 * The line for a rate-limit wait, e.g. "Waiting 5 s: the server
 * 127.0.0.1:8443 asks to slow down (HTTP status 429; retry 1 of 2)". The host
 * is escaped for the terminal.
 */
std::string rate_limit_wait_text(const velmora::RateLimitWait& wait);

}  // namespace velmora::tool
