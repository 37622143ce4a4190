// File: how many requests of a fetch may be in flight at once.
//
// After the login, the requests of one fetch go out together, a few at a time
// over kept connections, instead of one after another. Six is what browsers
// open per host, and takes most of the waiting away (bench/parallel_fetch_bench:
// -a within 1.5 times a login and one request on a new connection);
// VELMORA_PARALLEL_REQUESTS sets another number, and 1 sends the requests one
// after another, as the tool did before.
#pragma once

#include <cstddef>

namespace velmora::tool {

/** The environment variable that sets the limit. */
inline constexpr const char* kParallelRequestsVariable = "VELMORA_PARALLEL_REQUESTS";

/** The limit when the variable is not set. */
inline constexpr std::size_t kDefaultParallelRequests = 6;

/** The highest limit the variable may set: no fetch has more requests than this. */
inline constexpr std::size_t kMaxParallelRequests = 16;

/**
 * The limit of VELMORA_PARALLEL_REQUESTS: kDefaultParallelRequests when it is
 * not set, else its whole number from 1 to kMaxParallelRequests. Throws
 * std::invalid_argument with a one-line message naming the variable, the
 * allowed numbers and the value for anything else (an empty value, signs,
 * blanks, 0, numbers too large).
 */
std::size_t parallel_requests_from_environment();

}  // namespace velmora::tool
