// File: one HTTPS GET exchange, the web client's only contact with the network.
//
// Each exchange opens a connection of its own (TLS with certificate and
// host-name verification against the system trust store, which OpenSSL's
// SSL_CERT_FILE extends), sends GET with the given headers in order and one
// Cookie header, follows redirects, and keeps one deadline for the whole
// exchange. The caller sees the final response's head before the body is read
// and decides whether the body is wanted; cookie merging and content checks
// live with the caller. This header keeps Boost.Beast out of everything else.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmora/error.hpp"
#include "velmora/text_map.hpp"

namespace velmora::internal {

/** The most redirects one exchange follows; one more fails it. */
inline constexpr int kMaxRedirects = 10;

/**
 * The largest response body an exchange reads: 32 MiB. Real answers are tens
 * of KB to a few MB (full statistics, long match histories); the bound leaves
 * them room to grow and keeps a broken or hostile server from filling memory.
 * A longer body fails the exchange with a message naming the host.
 */
inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{32} << 20;

/**
 * The longest Cookie field a request can carry: Beast keeps a field's length,
 * with its line break, in 16 bits. A longer one fails before anything is sent.
 */
inline constexpr std::size_t kMaxCookieHeaderBytes = 65535 - 2;

/** A cookie that a response set (already expired ones are left out). */
struct Cookie {
  std::string name;
  std::string value;
};

/** The final response's head, with the cookies of every response of the exchange. */
struct ResponseHead {
  unsigned status = 0;
  /** The reason phrase exactly as the status line had it (possibly empty). */
  std::string reason;
  /** The Content-Type field, empty when there is none. */
  std::string content_type;
  /**
   * Cookies set by the responses of the exchange that came from the request
   * address's own origin (scheme, host, port), redirects first, in order;
   * cookies from other hosts on the way are dropped.
   */
  std::vector<Cookie> cookies;
  /** Cookies set by the final response alone, when it came from that origin. */
  std::vector<Cookie> final_cookies;
};

/** What to send. */
struct ExchangeRequest {
  /** An absolute https URL. */
  std::string url;
  /** Sent in this order after Host. */
  TextMap headers;
  /** The Cookie field, or nothing to send none. Dropped when a redirect leaves the host. */
  std::optional<std::string> cookie_header;
  /** The limit of the whole exchange. */
  std::chrono::milliseconds time_limit{30000};
};

/** The exchange ran out of its time limit; the message describes that. */
class TimedOut : public Error {
 public:
  using Error::Error;
};

/** Told the final head; returns whether the body is to be read. May throw to end the exchange. */
using HeadHandler = std::function<bool(const ResponseHead&)>;

/**
 * Performs the exchange. Informational (1xx) responses are skipped. Returns
 * the final response's body, or nothing when `on_final_head` declined it.
 * Throws TimedOut when the limit expires, and velmora::Error for every other
 * failure (name resolution, connection, TLS with the certificate's problem in
 * words, a malformed response or a status below 100, a body beyond
 * kMaxBodyBytes, too many redirects, a redirect to a non-HTTPS address, a
 * cookie header beyond kMaxCookieHeaderBytes); messages name the host but
 * never the path, which may hold the session cookie.
 */
boost::asio::awaitable<std::optional<std::string>> perform_exchange(ExchangeRequest request,
                                                                    HeadHandler on_final_head);

}  // namespace velmora::internal
