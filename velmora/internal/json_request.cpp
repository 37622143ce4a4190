#include "velmora/internal/json_request.hpp"

#include <boost/json/object.hpp>
#include <chrono>
#include <optional>
#include <utility>

#include "velmora/internal/content_type.hpp"
#include "velmora/internal/rate_limits.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/internal/transport.hpp"

namespace velmora::internal {

boost::json::value transport_error_record(std::string_view type, std::string_view message,
                                          unsigned http_status,
                                          std::optional<std::chrono::seconds> refused_wait) {
  boost::json::object data;
  data["type"] = type;
  data["message"] = message;
  // Without a reason phrase nothing would say which status it was.
  if (message.empty() && http_status != 0) data[kHttpStatusMember] = http_status;
  if (refused_wait) data[kRetryAfterMember] = refused_wait->count();
  boost::json::object record;
  record["status"] = "error";
  record["data"] = std::move(data);
  return record;
}

boost::asio::awaitable<boost::json::value> request_json(std::string url, SessionCookies cookies,
                                                        std::shared_ptr<Client> client) {
  RateLimitObserver observer;
  if (client) observer = client->rate_limit_observer();
  RateLimitRetries retries;
  for (;;) {
    Session& state = session();
    ExchangeRequest request;
    request.url = url;
    request.headers = state.request_headers;
    if (cookies == SessionCookies::kUse) request.cookie_header = cookie_header(state.cookies);
    // Each attempt is an exchange of its own with the whole limit: one
    // exchange, redirects included, never takes longer than the limit, and
    // the waits for rate limits come on top, bounded by kMaxRateLimitWaiting.
    request.time_limit = request_time_limit();
    if (client) request.connections = client->connections();

    std::optional<std::string> error_reason;
    unsigned error_status = 0;
    std::optional<RateLimitWait> rate_limit;
    std::string charset;
    std::optional<std::string> body;
    try {
      body = co_await perform_exchange(std::move(request), [&](const ResponseHead& head) {
        if (head.status >= 400) {
          error_reason = head.reason;
          error_status = head.status;
          const auto delay =
              retries.next_wait(head.status, head.retry_after, std::chrono::system_clock::now());
          if (delay) {
            rate_limit = RateLimitWait{head.host, head.status, *delay, retries.retries()};
            if (client) {
              rate_limit->spread =
                  client->retry_spread().plan(head.host, *delay, std::chrono::steady_clock::now());
            }
          }
          return false;
        }
        // Merged before the body is read, so they stand whatever the body does.
        if (cookies == SessionCookies::kUse) {
          merge_cookies(session().cookies, head.cookies);
        }
        charset = json_charset(head.content_type);
        return true;
      });
    } catch (const TimedOut& timeout) {
      co_return transport_error_record(velmora::kTimeoutType, timeout.what());
    }
    if (rate_limit) {
      co_await wait_out_rate_limit(std::move(*rate_limit), observer);
      continue;
    }
    if (error_reason) {
      co_return transport_error_record(velmora::kHttpErrorType, *error_reason, error_status,
                                       retries.refused_wait());
    }
    std::string text = decode_to_utf8(std::move(*body), charset);
    try {
      co_return parse_body(text);
    } catch (const JsonError& error) {
      throw JsonError(std::string("the response is not valid JSON: ") + error.what());
    }
  }
}

}  // namespace velmora::internal
