/*
 * Sets up a client's connection pool and settings, and picks the time limit of its exchanges.
 */
#include "velmora/internal/client.hpp"

#include "velmora/internal/time_limits.hpp"

namespace velmora::internal {

Client::Client() : connections_(std::make_shared<ConnectionPool>()) {}

// in_flight_ reads the member settings_, as the parameter has been moved from by then; settings_
// must therefore stay declared before in_flight_.
Client::Client(std::shared_ptr<Session> own_session, ClientSettings settings)
    : connections_(std::make_shared<ConnectionPool>()),
      own_session_(std::move(own_session)),
      settings_(std::move(settings)),
      in_flight_(settings_.max_in_flight) {}

Client::~Client() = default;

std::chrono::milliseconds Client::time_limit() const {
  if (settings_.request_time_limit.count() > 0) return settings_.request_time_limit;
  return request_time_limit();
}

}  // namespace velmora::internal
