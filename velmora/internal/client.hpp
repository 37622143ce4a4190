// File: what one facade or velmora::Client keeps for the requests of its
// endpoint groups.
//
// A facade's session (headers, cookies, login flag, mapping cache) is the
// process's; a velmora::Client has one of its own, with settings of its own
// (time limit, trust, bound on requests in flight, errors raised as
// exceptions). The way requests travel belongs to each API object: its pool of kept
// connections and TLS sessions, the io_context on which its blocking forms
// run (a kept connection serves only the event loop that opened it, so the
// blocking forms need one loop that lives as long as the pool), the
// observer of rate-limit waits and the plan of their retries. The facade hands one Client to all
// its groups; a group made on its own makes its own on first use.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>

#include "velmora/internal/in_flight_limit.hpp"
#include "velmora/internal/rate_limits.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/transport.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora::internal {

/** How the requests of a velmora::Client differ from a facade's. */
struct ClientSettings {
  /** The limit of one exchange; zero: the process's (time_limits.hpp). */
  std::chrono::milliseconds request_time_limit{0};
  TrustSettings trust;
  /** The most requests on the wire at once; zero: no bound. */
  std::size_t max_in_flight = 0;
  /**
   * Whether HTTP error statuses, refused rate limits and API error answers
   * are raised as HttpError, RateLimited and ApiError instead of coming back
   * as records.
   */
  bool raises_errors = false;
};

class Client {
 public:
  /** A facade's: the process's session and settings. */
  Client();
  /** A velmora::Client's: a session and settings of its own. */
  Client(std::shared_ptr<Session> own_session, ClientSettings settings);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /** The event loop of the blocking forms; run for one call at a time. */
  boost::asio::io_context& blocking_context() { return context_; }

  /**
   * The kept connections, shared by every call of the facade on any event
   * loop; none when forget_connections() was called.
   */
  const std::shared_ptr<ConnectionPool>& connections() const { return connections_; }

  /**
   * From now on every request opens a connection of its own with a full
   * handshake and closes it, as the library did before it kept connections.
   * Requests in flight keep the pool they started with.
   */
  void forget_connections() { connections_.reset(); }

  /** Whom to tell about rate-limit waits; may be empty. */
  const RateLimitObserver& rate_limit_observer() const { return observer_; }
  void set_rate_limit_observer(RateLimitObserver observer) { observer_ = std::move(observer); }

  /** The rate-limit retries its requests plan, spread per server. */
  RetrySpread& retry_spread() { return retry_spread_; }

  /** Its own session, or the process's. */
  Session& session() { return own_session_ ? *own_session_ : internal::session(); }

  /** Its session when it has one of its own (velmora::Client); null for a facade's. */
  const std::shared_ptr<Session>& own_session() const { return own_session_; }

  const ClientSettings& settings() const { return settings_; }

  /** The limit of one exchange of its requests. */
  std::chrono::milliseconds time_limit() const;

  /** Where its requests wait for a place on the wire. */
  InFlightLimit& in_flight_limit() { return in_flight_; }

 private:
  // The loop goes last, after the pool has closed its connections (the pool
  // would also be told when the loop shuts down first).
  boost::asio::io_context context_;
  std::shared_ptr<ConnectionPool> connections_;
  RateLimitObserver observer_;
  RetrySpread retry_spread_;
  std::shared_ptr<Session> own_session_;
  ClientSettings settings_;
  InFlightLimit in_flight_{0};
};

}  // namespace velmora::internal
