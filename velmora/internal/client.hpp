// File: what one facade keeps for the requests of its endpoint groups.
//
// The session (headers, cookies, login flag, mapping cache) is process-wide;
// the way requests travel belongs to each API object: its pool of kept
// connections and TLS sessions, the io_context on which its blocking forms
// run (a kept connection serves only the event loop that opened it, so the
// blocking forms need one loop that lives as long as the pool), the
// observer of rate-limit waits and the plan of their retries. The facade hands one Client to all
// its groups; a group made on its own makes its own on first use.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <utility>

#include "velmora/internal/rate_limits.hpp"
#include "velmora/internal/transport.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora::internal {

class Client {
 public:
  Client();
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

 private:
  // The loop goes last, after the pool has closed its connections (the pool
  // would also be told when the loop shuts down first).
  boost::asio::io_context context_;
  std::shared_ptr<ConnectionPool> connections_;
  RateLimitObserver observer_;
  RetrySpread retry_spread_;
};

}  // namespace velmora::internal
