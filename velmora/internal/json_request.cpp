/*
 * Runs one GET as a loop of attempts until it yields JSON, an error record or an exception. Both
 * entry points choose a cookie jar and go through request_json_through, which builds a new
 * exchange per attempt, decides on the response head whether the body is wanted, and then waits
 * and retries, reports the error, or decodes and parses the body. The settings of the client
 * decide between records and exceptions; without a client the shared session and defaults apply.
 */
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

// For example, an empty message with status 503 and a refused wait of 120 seconds gives the type,
// the empty message, 503 and 120. With a message such as "Not Found" the status is left out.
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

namespace {

// The cookies a request sends and keeps: none, or those of a jar.
struct CookieJar {
  // Not owned: the map must outlive the request, which reads it for each attempt and merges into
  // it later. Null means that cookies are neither sent nor kept.
  TextMap* cookies = nullptr;
};

// The error a client that raises errors gets for a final status of 400 or more.
[[noreturn]] void raise_http_error(unsigned status, const std::string& reason,
                                   const std::string& host, const std::string& retry_after,
                                   std::optional<std::string> body) {
  // A body that was not read becomes an empty excerpt. The limit counts raw bytes, as no charset
  // has been applied here.
  std::string excerpt = body ? std::move(*body) : std::string();
  if (excerpt.size() > kMaxErrorBodyExcerpt) excerpt.resize(kMaxErrorBodyExcerpt);
  // A 429 is a rate limit even without Retry-After; a 503 without one is an ordinary HttpError.
  const bool rate_limit = status == 429 || (status == 503 && !retry_after.empty());
  if (rate_limit) {
    throw RateLimited(status, reason, host, std::move(excerpt),
                      parse_retry_after(retry_after, std::chrono::system_clock::now()));
  }
  throw HttpError(status, reason, host, std::move(excerpt));
}

boost::asio::awaitable<boost::json::value> request_json_through(std::string url, CookieJar jar,
                                                                std::shared_ptr<Client> client,
                                                                LoginAnswer* answer) {
  RateLimitObserver observer;
  if (client) observer = client->rate_limit_observer();
  const bool raises = client && client->settings().raises_errors;
  // Lives outside the loop, so the bounds on retries and waiting add up over all attempts. Inside
  // it, each attempt would start afresh.
  RateLimitRetries retries;
  for (;;) {
    // Looked up again for each attempt, so a retry sends the headers and cookies as they stand
    // after the wait.
    Session& state = client ? client->session() : session();
    ExchangeRequest request;
    request.url = url;
    request.headers = state.request_headers;
    if (jar.cookies != nullptr) request.cookie_header = cookie_header(*jar.cookies);
    // Each attempt is an exchange of its own with the whole limit: one
    // exchange, redirects included, never takes longer than the limit, and
    // the waits for rate limits come on top, bounded by kMaxRateLimitWaiting.
    request.time_limit = client ? client->time_limit() : request_time_limit();
    if (client) {
      request.connections = client->connections();
      request.trust = client->settings().trust;
    }

    // These are declared per attempt so that the error or rate limit of one answer does not carry
    // over to the next.
    std::optional<ResponseHead> error_head;
    std::optional<RateLimitWait> rate_limit;
    std::string charset;
    std::optional<std::string> body;
    try {
      // The scope of the try block returns the place before the rate-limit wait below, so other
      // requests can go on meanwhile. Without a client the place stays empty.
      InFlightLimit::Place place;
      if (client) place = co_await client->in_flight_limit().enter();
      // The callback sees the head before the body and returns whether the body is to be read. It
      // captures locals by reference, which holds because the exchange is awaited right here.
      body = co_await perform_exchange(std::move(request), [&](const ResponseHead& head) {
        // Overwritten by each answer, also one that is retried, so the last head is what the
        // caller finds.
        if (answer != nullptr) *answer = LoginAnswer(head.status, head.reason);
        if (head.status >= 400) {
          error_head = head;
          const auto delay =
              retries.next_wait(head.status, head.retry_after, std::chrono::system_clock::now());
          if (delay) {
            rate_limit = RateLimitWait{head.host, head.status, *delay, retries.retries()};
            if (client) {
              rate_limit->spread =
                  client->retry_spread().plan(head.host, *delay, std::chrono::steady_clock::now());
            }
          }
          // A client that raises errors keeps an excerpt of the final error's body.
          return raises && !rate_limit;
        }
        // Merged before the body is read, so they stand whatever the body does.
        if (jar.cookies != nullptr) merge_cookies(*jar.cookies, head.cookies);
        // Throws for a type that is not JSON, which ends the request with the cookies already
        // merged.
        charset = json_charset(head.content_type);
        return true;
      });
    } catch (const TimedOut& timeout) {
      // Time-outs are not retried. Other exceptions pass through this handler, whatever the
      // client's settings.
      if (raises) throw;
      co_return transport_error_record(velmora::kTimeoutType, timeout.what());
    }
    // Must come before the check of error_head: an answer to be retried sets both, and the other
    // order would end the request at its first 429.
    if (rate_limit) {
      co_await wait_out_rate_limit(std::move(*rate_limit), observer);
      continue;
    }
    if (error_head) {
      if (raises) {
        raise_http_error(error_head->status, error_head->reason, error_head->host,
                         error_head->retry_after, std::move(body));
      }
      co_return transport_error_record(velmora::kHttpErrorType, error_head->reason,
                                       error_head->status, retries.refused_wait());
    }
    // Reached when the status was below 400, so the callback has set the charset and asked for the
    // body. Decoding stays outside the try block, so its errors keep their own message.
    std::string text = decode_to_utf8(std::move(*body), charset);
    try {
      co_return parse_body(text);
    } catch (const JsonError& error) {
      throw JsonError(std::string("the response is not valid JSON: ") + error.what());
    }
  }
}

}  // namespace

boost::asio::awaitable<boost::json::value> request_json(std::string url, SessionCookies cookies,
                                                        std::shared_ptr<Client> client) {
  CookieJar jar;
  if (cookies == SessionCookies::kUse) {
    // The pointer is taken while `client` is still set, since the call below moves it away.
    jar.cookies = client ? &client->session().cookies : &session().cookies;
  }
  co_return co_await request_json_through(std::move(url), jar, std::move(client), nullptr);
}

// `jar` and `answer` are references, so the caller must keep both alive until the awaitable has
// finished.
boost::asio::awaitable<boost::json::value> request_json_with_jar(std::string url, TextMap& jar,
                                                                 std::shared_ptr<Client> client,
                                                                 LoginAnswer& answer) {
  co_return co_await request_json_through(std::move(url), CookieJar{&jar}, std::move(client),
                                          &answer);
}

}  // namespace velmora::internal
