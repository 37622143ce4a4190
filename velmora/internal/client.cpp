#include "velmora/internal/client.hpp"

namespace velmora::internal {

Client::Client() : connections_(std::make_shared<ConnectionPool>()) {}

Client::~Client() = default;

}  // namespace velmora::internal
