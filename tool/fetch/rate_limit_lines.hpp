// File: the rate-limit waits of a command, shown on the terminal and passed on.
//
// The library waits out a server's rate limits itself and tells the facade's
// one observer before each wait (velmora/rate_limit.hpp). A command that talks
// to the API shows each wait as a line, so that a run that seems to stand
// still says why; the part of the command that sends the requests (a request
// batch, a walk through pages) also wants to hear of them, to slow down.
#pragma once

#include <functional>

#include "tool/cli/progress.hpp"
#include "velmora/api.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora::tool {

/**
 * How a part of a command hears of the rate-limit waits while it runs: it
 * calls the hookup with its listener when it starts and with an empty one
 * before it ends. An empty hookup hears nothing for anybody.
 */
using RateLimitHookup = std::function<void(velmora::RateLimitObserver listener)>;

/**
 * While it lives, shows each of `api`'s rate-limit waits as a line on
 * `progress` (rate_limit_wait_text) and passes it on to the listener that
 * hookup() was last given. Takes the facade's observer off when it goes.
 */
class RateLimitLines {
 public:
  RateLimitLines(velmora::API& api, Progress& progress);
  ~RateLimitLines();
  RateLimitLines(const RateLimitLines&) = delete;
  RateLimitLines& operator=(const RateLimitLines&) = delete;

  /** Where a part of the command hooks its listener in; valid while this object lives. */
  RateLimitHookup hookup();

 private:
  velmora::API& api_;
  velmora::RateLimitObserver listener_;
};

}  // namespace velmora::tool
