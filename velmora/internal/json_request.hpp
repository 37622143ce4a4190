// File: one GET that yields JSON, with the web client's rules for failures.
//
// Both the API requests and the mapping-document fetches go through here: the
// session's request headers, the time limit, rate-limit answers waited out,
// HTTP error statuses and time-outs turned into transport error records, the
// JSON content-type and charset check, and an empty body read as null. Only
// API requests carry the session's cookies and keep the cookies their
// responses set.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/error.hpp"
#include "velmora/internal/client.hpp"
#include "velmora/text_map.hpp"
#include "velmora/transport_error.hpp"

namespace velmora::internal {

/** Whether a request carries the session's cookies and keeps those set in reply. */
enum class SessionCookies { kUse, kIgnore };

/**
 * {"status": "error", "data": {"type": type, "message": message}}, with
 * kHttpStatusMember `http_status` after them when the message is empty, and
 * kRetryAfterMember after that when a `refused_wait` is given.
 */
boost::json::value transport_error_record(
    std::string_view type, std::string_view message, unsigned http_status = 0,
    std::optional<std::chrono::seconds> refused_wait = std::nullopt);

/**
 * GET `url` with the session's request headers (and cookies when asked) under
 * the request time limit, over the connections that `client` keeps (a
 * connection of its own when `client` is null). A 429 or 503 answer with a
 * Retry-After that the bounds of velmora/rate_limit.hpp allow is waited out
 * (the client's observer told first, the retries of requests in flight
 * together spread by the client) and the request sent again; each attempt
 * is one exchange with the whole time limit of its own. Returns the transport
 * error record for a final status of 400 or more (message: the reason phrase
 * as sent; the wait asked for when it was too long to wait out) and for a time-out (message: its
 * description); otherwise merges the cookies that the exchange's responses from the URL's own
 * origin set (when asked, within the bounds of merge_cookies), before the body is read, and returns
 * the parsed body (null when it is empty). Everything else is thrown: network and TLS failures, too
 * many redirects, a content type that is not JSON, an unsupported charset, a body that is not valid
 * JSON.
 *
 * A client whose settings raise errors (velmora::Client) gets no records:
 * a final status of 400 or more raises HttpError with the first bytes of the
 * body, RateLimited for a 429 or for a 503 with Retry-After, and a time-out
 * raises TimedOut. Its requests also keep to its bound on requests in flight,
 * its time limit and its trust settings.
 */
boost::asio::awaitable<boost::json::value> request_json(std::string url, SessionCookies cookies,
                                                        std::shared_ptr<Client> client);

/**
 * As request_json with the cookies of `jar` (sent, and merged with those the
 * answers set) instead of the session's: a login tries a cookie this way
 * without touching the session. `answer` receives the final status and reason.
 */
boost::asio::awaitable<boost::json::value> request_json_with_jar(std::string url, TextMap& jar,
                                                                 std::shared_ptr<Client> client,
                                                                 LoginAnswer& answer);

}  // namespace velmora::internal
