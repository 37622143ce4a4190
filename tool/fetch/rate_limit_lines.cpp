/*
 * Bridges the API object's rate-limit observer to a progress line and then to one replaceable
 * listener, which may be empty.
 */
#include "tool/fetch/rate_limit_lines.hpp"

#include <utility>

#include "tool/fetch/fetch_progress.hpp"

namespace velmora::tool {

RateLimitLines::RateLimitLines(velmora::API& api, Progress& progress) : api_(api) {
  api_.set_rate_limit_observer([this, &progress](const velmora::RateLimitWait& wait) {
    progress.line(rate_limit_wait_text(wait));
    if (listener_) listener_(wait);
  });
}

// The observer captures this object and the progress, so neither may go before it is taken off.
RateLimitLines::~RateLimitLines() { api_.set_rate_limit_observer({}); }

RateLimitHookup RateLimitLines::hookup() {
  return [this](velmora::RateLimitObserver listener) { listener_ = std::move(listener); };
}

}  // namespace velmora::tool
