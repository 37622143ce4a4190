/*
 * Builds the terminal texts of a fetch from the values passed in, without printing or keeping
 * state.
 */
#include "tool/fetch/fetch_progress.hpp"

#include "velmora/internal/ascii.hpp"

namespace velmora::tool {

std::string batch_status_text(const BatchState& state) {
  // Returning here also keeps front() and the size() - 1 below from meeting an empty list.
  if (state.in_flight.empty()) return "";
  std::string text = "Fetching " + state.in_flight.front();
  if (state.in_flight.size() > 1) {
    text += " and " + std::to_string(state.in_flight.size() - 1) + " more";
  }
  if (state.total > 1) {
    text += " (" + std::to_string(state.ended) + " of " + std::to_string(state.total) + " done)";
  }
  return text;
}

std::string rate_limit_wait_text(const velmora::RateLimitWait& wait) {
  return "Waiting " + seconds_text(wait.total()) + ": the server " +
         ascii_escape_unprintable(wait.host) + " asks to slow down (HTTP status " +
         std::to_string(wait.status) + "; retry " + std::to_string(wait.retry) + " of " +
         std::to_string(velmora::kMaxRateLimitRetries) + ")";
}

std::string seconds_text(std::chrono::milliseconds span) {
  // Integer division cuts off anything below a tenth: 2200 ms gives 22 and prints "2.2 s", while
  // 5000 ms gives 50 and prints "5 s".
  const auto tenths = span.count() / 100;
  std::string seconds = std::to_string(tenths / 10);
  if (tenths % 10 != 0) seconds += "." + std::to_string(tenths % 10);
  return seconds + " s";
}

}  // namespace velmora::tool
