// File: how the tool's commands use the local match archive.
//
// Every fetch of the match history also merges it into stats/history.sqlite,
// quietly: the JSON files are what the fetch promised, so an archive failure
// never stops them from being saved; it is kept and reported once the command
// has finished, and fails the run. The first time the archive is made, the
// match_info.json of an earlier run is merged too, so a player who upgrades
// keeps those matches.
//
// --backfill walks back through a player's older matches, one page of the
// dated match history at a time, each ending before the oldest match archived
// so far, and commits every page on its own: an interrupted backfill loses at
// most the page in flight and the next one continues where it stopped.
//
// The player key: the API's own spelling of the player where an answer of this
// run gives it (the statistics answer's data.username; the match history names
// the player without the #number), else the spelling the archive already has
// for the given name when ASCII case is ignored, else the name as given. So
// `kestrel#4820175` and `Kestrel#4820175` never split one history.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "tool/match_archive.hpp"
#include "tool/names.hpp"
#include "tool/progress.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** DIR_NAME/kArchiveFile. */
std::filesystem::path archive_path();

/**
 * The archive's key for the player the user named `given_name` (see the file
 * comment); `stats_answer` is this run's statistics answer, or null.
 */
std::string archive_player_key(const MatchArchive& archive, std::string_view given_name,
                               const boost::json::value* stats_answer);

/** The archive and the key of this run's player in it. */
struct PlayerArchive {
  MatchArchive archive;
  std::string player;
};

/**
 * Opens (or creates) the archive at archive_path() and settles the key of the
 * player named `given_name` (archive_player_key). When this creates the file
 * and DIR_NAME holds a match_info.json with the API's numbers and this
 * player's matches, those are merged at once; a cleaned one or another
 * player's is left out with a one-line note on `notes`. Throws ArchiveError.
 */
PlayerArchive open_player_archive(std::string_view given_name,
                                  const boost::json::value* stats_answer, std::ostream& notes);

/**
 * The fetch's hook, called with the answers before they are saved: merges a
 * success match-history answer that holds matches into the archive under the
 * player's key (other answers are left alone). Never throws; a failure is kept
 * for archive_failure() as one line naming the file. Notes go to standard
 * error.
 */
void archive_fetched_history(const std::string& player_name, const boost::json::value& stats_answer,
                             const boost::json::value& history_answer) noexcept;

/** The first archive failure of archive_fetched_history() in this process, if any. */
std::optional<std::string> archive_failure();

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
 * Logs in as every fetch does (log_in), then asks for the player's matches
 * that ended before the oldest archived one (combatHistoryWithDate with end 0,
 * the latest matches, while nothing is archived) and merges each page in its
 * own transaction, pausing between pages. Stops when a page brings no match
 * older than those archived, or after options.max_pages pages. An answer that
 * is no success throws std::runtime_error naming the API's message and how many
 * pages are kept; ArchiveError as MatchArchive. Prints nothing but the prompts
 * and the notes of open_player_archive (standard error).
 */
BackfillResult backfill(velmora::API& api, const std::optional<std::string>& player_name,
                        const BackfillOptions& options);

/**
 * The one line that ends a backfill, without line break: new matches, the
 * player's total and the local date of the oldest match.
 */
std::string backfill_summary(const BackfillResult& result);

}  // namespace velmora::tool
