// File: the time limits of the web client's exchanges.
//
// Every exchange of the pending operations must finish within 30 seconds (name
// resolution, connection, every redirect, head and body together); a request
// that waits out a rate limit and asks again makes a new exchange with a limit
// of its own (velmora/rate_limit.hpp). The blocking login has no such limit but
// each of its exchanges is bounded at 120 seconds so that a silent server
// cannot hang the tool. Tests shorten both through the setters instead of
// waiting that long; nothing else calls them.
#pragma once

#include <chrono>

namespace velmora::internal {

/** The limit of one request: 30 seconds unless a test set another. */
std::chrono::milliseconds request_time_limit();

/** The bound of the blocking login's wait: 120 seconds unless a test set another. */
std::chrono::milliseconds login_time_limit();

/** Test-only: replaces the request limit for the rest of the process. */
void set_request_time_limit(std::chrono::milliseconds limit);

/** Test-only: replaces the blocking login's bound for the rest of the process. */
void set_login_time_limit(std::chrono::milliseconds limit);

}  // namespace velmora::internal
