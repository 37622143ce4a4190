// File: the time now as the archive and the report keep times.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::tool {

/** Now, in whole seconds since 1970-01-01T00:00:00Z. */
inline std::int64_t epoch_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace velmora::tool
