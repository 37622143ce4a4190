/*
 * Reads settings from environment variables and turns them into checked numbers. The two named
 * settings ask the caller's lookup for their variable and pass the answer to whole_number_setting
 * with their default and limits. An unset variable gives the default, while one set to something
 * unusable throws, so a typing error is not silently replaced by the default.
 */
#include "tool/cli/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "velmora/internal/ascii.hpp"

namespace velmora::tool {

std::optional<std::string_view> process_environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing gives an empty view, not nullopt; the view points into the
  // environment's own storage.
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::int64_t whole_number_setting(const char* variable, std::optional<std::string_view> text,
                                  std::int64_t fallback, std::int64_t minimum, std::int64_t maximum,
                                  std::string_view range) {
  if (!text) return fallback;
  const std::string_view value = *text;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character that is no digit, so "8x" gives 8 and is refused only
  // by the check of `end`.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      number < minimum || number > maximum) {
    throw std::invalid_argument(std::string(variable) + " must be a whole number " +
                                std::string(range) + ", not '" + ascii_escape_unprintable(value) +
                                "'");
  }
  return number;
}

std::size_t parallel_requests_setting(const EnvironmentLookup& environment) {
  const auto maximum = static_cast<std::int64_t>(kMaxParallelRequests);
  return static_cast<std::size_t>(
      whole_number_setting(kParallelRequestsVariable, environment(kParallelRequestsVariable),
                           static_cast<std::int64_t>(kDefaultParallelRequests), 1, maximum,
                           "from 1 to " + std::to_string(kMaxParallelRequests)));
}

std::chrono::milliseconds backfill_pause_setting(const EnvironmentLookup& environment) {
  return std::chrono::milliseconds(whole_number_setting(
      kBackfillPauseVariable, environment(kBackfillPauseVariable), kDefaultBackfillPause.count(), 0,
      std::numeric_limits<std::int64_t>::max(), "of milliseconds"));
}

}  // namespace velmora::tool
