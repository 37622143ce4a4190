// File: the transport error record, the answer an operation gives when the
// exchange itself went wrong in one of two expected ways.
//
// An HTTP error status or a time-out is no failure of an endpoint operation:
// the operation returns {"status": "error", "data": {"type": TYPE, "message":
// MESSAGE}} like any other record, and the caller decides (the tool saves it).
// TYPE tells the two apart; MESSAGE is the reason phrase as the server sent it,
// or the time-out's description.
#pragma once

#include <string_view>

namespace velmora {

/** The "type" of the record made for a final HTTP status of 400 or more. */
inline constexpr std::string_view kHttpErrorType = "http_error";

/** The "type" of the record made when the exchange ran out of time. */
inline constexpr std::string_view kTimeoutType = "timeout";

/**
 * A third member of the record of an HTTP error status whose status line
 * gave no reason phrase: the status as a number, {"type": "http_error",
 * "message": "", "status_code": 420}. With a reason phrase the record has the
 * two members alone.
 */
inline constexpr std::string_view kHttpStatusMember = "status_code";

/**
 * A member of the record of a 429 or 503 answer whose Retry-After asked for a
 * longer wait than a request makes (velmora/rate_limit.hpp), so that it was
 * not waited out: the wait asked for, in whole seconds, {"type": "http_error",
 * "message": "Too Many Requests", "retry_after": 120}.
 */
inline constexpr std::string_view kRetryAfterMember = "retry_after";

}  // namespace velmora
