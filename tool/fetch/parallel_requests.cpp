/*
 * Reads the limit for simultaneous requests from the environment, with a default when the variable
 * is unset and an exception for a value that is not a number in range.
 */
#include "tool/fetch/parallel_requests.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "velmora/ascii.hpp"

namespace velmora::tool {

std::size_t parallel_requests_from_environment() {
  const char* text = std::getenv(kParallelRequestsVariable);
  if (text == nullptr) return kDefaultParallelRequests;
  const std::string_view value(text);
  std::size_t limit = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
  // from_chars stops at the first character that does not fit, so "4x" parses as 4; comparing
  // `end` with the end of the text rejects it.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || limit < 1 ||
      limit > kMaxParallelRequests) {
    throw std::invalid_argument(
        std::string(kParallelRequestsVariable) + " must be a whole number from 1 to " +
        std::to_string(kMaxParallelRequests) + ", not '" + ascii_escape_unprintable(value) + "'");
  }
  return limit;
}

}  // namespace velmora::tool
