// File: --backfill, which walks back through a player's older matches.
//
// The API answers only the latest matches of a player; older ones come one
// page of the dated match history at a time. Each page asked for ends before
// the oldest match archived so far and is committed on its own: an interrupted
// backfill loses at most the page in flight, and the next one continues where
// it stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "tool/cli/progress.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** What one page of a backfill brought; given to BackfillOptions::on_page. */
struct BackfillPage {
  /** 1 for the first page. */
  int number = 0;
  /** Matches in the answer, and how many of them were new. */
  std::size_t matches = 0;
  std::size_t added = 0;
  /** The player's archived matches after this page, and the oldest one's end (epoch ms). */
  std::int64_t archived = 0;
  std::optional<std::int64_t> oldest_end_ms;
};

struct BackfillOptions {
  /** The wait between two pages, for the API's rate limits. */
  std::chrono::milliseconds pause{1000};
  /** The most pages one backfill asks for. */
  int max_pages = 500;
  /** Called after each committed page. */
  std::function<void(const BackfillPage&)> on_page;
  /** Where the login and each page show on a terminal; none when null. */
  Progress* progress = nullptr;
};

/**
 * BackfillOptions with the pause from VELMORA_BACKFILL_PAUSE_MS when that is
 * set (a whole number of milliseconds; tests use 0). Throws
 * std::invalid_argument with a one-line message for any other value.
 */
BackfillOptions backfill_options_from_environment();

/** How a backfill ended. */
struct BackfillResult {
  /** The archive's key of the player. */
  std::string player;
  /** Pages asked for, and matches new to the archive over all of them. */
  int pages = 0;
  std::size_t added = 0;
  /** The player's archived matches at the end, and the oldest one's end (epoch ms). */
  std::int64_t archived = 0;
  std::optional<std::int64_t> oldest_end_ms;
  /** Whether it stopped at BackfillOptions::max_pages with more perhaps to come. */
  bool page_limit_reached = false;
};

/**
 * Logs in as every fetch does (log_in), opens the archive and settles the
 * player's key (open_player_archive), then asks for the player's matches
 * that ended before the oldest archived one (MatchArchive::oldest_end_ms;
 * combatHistoryWithDate with end 0, the latest matches, while nothing is
 * archived) and merges each page in its
 * own transaction, pausing between pages. Stops when a page brings no match
 * older than those archived, or after options.max_pages pages. An answer that
 * is no success, or holds more than MatchArchive::kMaxMatchesPerMerge
 * matches, throws std::runtime_error naming the API's message or the count and
 * how many pages are kept; ArchiveError as MatchArchive. Prints nothing but the prompts
 * and the notes of open_player_archive (standard error).
 */
BackfillResult backfill(velmora::API& api, const std::optional<std::string>& player_name,
                        const BackfillOptions& options);

/**
 * The --backfill command: backfill() with the options of the environment
 * (backfill_options_from_environment) and progress on a terminal, then the
 * summary line on `out`.
 */
void backfill_command(velmora::API& api, const std::optional<std::string>& player_name,
                      std::ostream& out);

/**
 * The one line that ends a backfill, without line break: new matches, the
 * player's total and the local date of the oldest match.
 */
std::string backfill_summary(const BackfillResult& result);

}  // namespace velmora::tool
