// File: the tool's settings from the environment, read once by main.
//
// A few numbers tune how the tool talks to the API: how many requests of a
// fetch may be in flight at once (VELMORA_PARALLEL_REQUESTS), and the pause
// between two pages of a history walk (VELMORA_BACKFILL_PAUSE_MS, which tests
// set to 0). main reads them for the command that uses them and hands them
// down; nothing below main looks at the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::tool {

/** The environment variable that sets Settings::parallel_requests. */
inline constexpr const char* kParallelRequestsVariable = "VELMORA_PARALLEL_REQUESTS";
/** The environment variable that sets Settings::backfill_pause, in milliseconds. */
inline constexpr const char* kBackfillPauseVariable = "VELMORA_BACKFILL_PAUSE_MS";

/** The parallel-request limit when the variable is not set. */
inline constexpr std::size_t kDefaultParallelRequests = 6;
/** The highest limit the variable may set: no fetch has more requests than this. */
inline constexpr std::size_t kMaxParallelRequests = 16;
/** The pause between two pages when the variable is not set. */
inline constexpr std::chrono::milliseconds kDefaultBackfillPause{1000};

/** The settings of one run. */
struct Settings {
  /**
   * How many requests of a fetch go out together after the login: six is what
   * browsers open per host, and takes most of the waiting away
   * (bench/parallel_fetch_bench: -a within 1.5 times a login and one request
   * on a new connection); 1 sends them one after another, as the tool did before.
   */
  std::size_t parallel_requests = kDefaultParallelRequests;
  /** The wait between two pages of a history walk, for the API's rate limits. */
  std::chrono::milliseconds backfill_pause = kDefaultBackfillPause;
  /**
   * The PostgreSQL connection URI of a shared archive (--archive, else
   * VELMORA_ARCHIVE); none for the data folder's SQLite file.
   */
  std::optional<std::string> archive_uri;
  /**
   * Whether the run has logged in already (a --players run after its first
   * player): commands then take the session as it is.
   */
  bool logged_in = false;
};

/** The value of an environment variable, or nothing when it is not set. */
using EnvironmentLookup = std::function<std::optional<std::string_view>(const char* name)>;

/** The process's own environment. */
std::optional<std::string_view> process_environment(const char* name);

/**
 * The whole number that `variable` sets: `fallback` when `text` is nothing,
 * else its decimal number (no plus sign, no blank) from `minimum` to `maximum`. Throws
 * std::invalid_argument otherwise, with the one-line message "NAME must be a whole number RANGE,
 * not 'VALUE'", where RANGE is `range` and VALUE the text with its control characters and other
 * bytes outside printable ASCII escaped.
 */
std::int64_t whole_number_setting(const char* variable, std::optional<std::string_view> text,
                                  std::int64_t fallback, std::int64_t minimum, std::int64_t maximum,
                                  std::string_view range);

/** VELMORA_PARALLEL_REQUESTS: a whole number from 1 to kMaxParallelRequests. */
std::size_t parallel_requests_setting(const EnvironmentLookup& environment);

/** VELMORA_BACKFILL_PAUSE_MS: a whole number of milliseconds, 0 or more. */
std::chrono::milliseconds backfill_pause_setting(const EnvironmentLookup& environment);

}  // namespace velmora::tool
