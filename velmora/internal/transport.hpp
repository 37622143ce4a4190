// File: one HTTPS GET exchange, the web client's only contact with the network,
// and the pool of connections kept between exchanges.
//
// An exchange sends GET with the given headers in order and one Cookie header
// over TLS (certificate and host-name verification against the system trust
// store, which OpenSSL's SSL_CERT_FILE extends), follows redirects, and keeps
// one deadline for the whole exchange. The caller sees the final response's
// head before the body is read and decides whether the body is wanted; cookie
// merging, content checks and rate limits live with the caller.
//
// Connections: given a ConnectionPool, an exchange takes a kept connection to
// the hop's origin from it when there is one, and gives the connection back
// when the answer was read whole and the server keeps it open (HTTP/1.1
// keep-alive); the body of an answer the caller does not want is read and
// dropped for that when it is small. A new connection resumes a TLS session
// that an earlier one to the same host and port was given (a TLS 1.3 server
// gives several, one per later connection). Without a pool every hop opens a
// connection of its own and closes it at the end. This header keeps
// Boost.Beast out of everything else.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

/**
 * The longest body of an unwanted answer (an error status the caller declines,
 * a redirect) that is read to its end and dropped so that its connection can
 * be kept: 64 KiB. Error pages and redirect notes are a few hundred bytes to a
 * few KB; a longer body ends the connection instead.
 */
inline constexpr std::uint64_t kMaxSkippedBodyBytes = std::uint64_t{64} << 10;

/**
 * The most idle connections a pool keeps per origin and event loop; more are
 * closed when they come back. The client's own calls seldom have more than a
 * few requests in flight at once.
 */
inline constexpr std::size_t kMaxIdleConnectionsPerOrigin = 6;

/**
 * The most TLS sessions a pool keeps per origin for new connections to resume.
 * A TLS 1.3 server sends a few tickets after each handshake (OpenSSL two),
 * each good for one resumption; a fetch opens at most a handful of connections
 * at once, so a few waves of them find one each.
 */
inline constexpr std::size_t kMaxTlsSessionsPerOrigin = 16;

/**
 * How long a connection may stay idle in a pool: 30 seconds. Web servers end
 * idle connections after 5 to 120 seconds; an older one is closed rather than
 * tried (and a kept connection that the server has closed anyway is replaced,
 * see perform_exchange).
 */
inline constexpr std::chrono::seconds kIdleConnectionLifetime{30};

/**
 * Connections kept open between exchanges, and the TLS sessions per host and
 * port for resuming on new connections. A connection is taken again only for
 * the same origin (https, host and port; certificate checks are the process's
 * one setting): by an exchange on the executor that last used it, or else by
 * one on another io_context while its own io_context is not running (a
 * blocking call's loop between calls), which takes it over. Idle connections are closed when the
 * pool goes, when they are older than kIdleConnectionLifetime at the next look, and when their
 * io_context shuts down, whichever comes first, so a pool may outlive the io_contexts it served.
 * Made with std::make_shared; an exchange holds it while it runs. Use one from one thread at a
 * time.
 */
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  ConnectionPool();
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  /** How many idle connections the pool holds now, on every executor. */
  std::size_t idle_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct ConnectionPoolAccess;
};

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
  /** The Retry-After field, empty when there is none. */
  std::string retry_after;
  /** Where the final response came from: host and port as the address wrote them. */
  std::string host;
  /**
   * Cookies set by the responses of the exchange that came from the request
   * address's own origin (scheme, host, port), redirects first, in order;
   * cookies from other hosts on the way are dropped.
   */
  std::vector<Cookie> cookies;
  /** Cookies set by the final response alone, when it came from that origin. */
  std::vector<Cookie> final_cookies;
};

/**
 * The certificate authorities a connection trusts: the system's store (which
 * OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR replace) when both are empty,
 * otherwise only the certificates of the file and of the hashed directory
 * given. A pool's connections must all share one setting, since they hand
 * each other their TLS sessions.
 */
struct TrustSettings {
  std::string ca_file;
  std::string ca_directory;

  bool operator==(const TrustSettings&) const = default;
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
  /** Where connections are kept between exchanges; none: every hop opens and closes its own. */
  std::shared_ptr<ConnectionPool> connections;
  /** Which authorities are trusted; the process's default when empty. */
  TrustSettings trust;
};

/** The exchange ran out of its time limit; the message describes that. */
using TimedOut = velmora::TimedOut;

/** Told the final head; returns whether the body is to be read. May throw to end the exchange. */
using HeadHandler = std::function<bool(const ResponseHead&)>;

/**
 * Performs the exchange. Informational (1xx) responses are skipped. Returns
 * the final response's body, or nothing when `on_final_head` declined it.
 * Every hop (the first request and each redirect) takes a connection to its
 * own origin from the pool when the pool has one for the calling executor;
 * a kept connection that fails before any byte of the answer arrives (the
 * server closed it meanwhile) is replaced once by a new connection and the
 * request sent again, which is safe for a GET. A new connection's failure is
 * never retried. The connection goes back to the pool when its answer was read
 * whole (a declined or redirect body only when it came along with the head)
 * and the server did not end it (Connection: close, HTTP/1.0 without
 * keep-alive, a body framed by closing).
 * Throws TimedOut when the limit expires, TlsError for the TLS layer (the
 * certificate's problem in words), TransportError for every other failure
 * (name resolution, connection, a malformed response or a status below 100, a body beyond
 * kMaxBodyBytes, too many redirects, a redirect to a non-HTTPS address, a
 * cookie header beyond kMaxCookieHeaderBytes); messages name the host but
 * never the path, which may hold the session cookie.
 */
boost::asio::awaitable<std::optional<std::string>> perform_exchange(ExchangeRequest request,
                                                                    HeadHandler on_final_head);

}  // namespace velmora::internal
