// File: what benchmarks and tests may reach inside a facade.
//
// A benchmark that compares kept connections with a new connection for every
// request takes the facade's pool away here; nothing else of the library
// offers that, since kept connections are always the better choice.
#pragma once

#include "velmora/api.hpp"
#include "velmora/internal/client.hpp"

namespace velmora::internal {

struct FacadeAccess {
  /** The facade's Client: its connections, its blocking loop, its observer. */
  static Client& client(API& api) { return *api.client_; }
};

}  // namespace velmora::internal
