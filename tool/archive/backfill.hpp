// File: --backfill, which walks back through a player's older matches.
//
// The API answers only the latest matches of a player; older ones come one
// page of the dated match history at a time. A backfill first merges the
// latest page as a fetch does, closes the gap between it and the archived
// matches and the gaps earlier fetches left, then asks for pages that end
// before the oldest match archived so far (HistoryPager): one run brings the
// newer matches as well as the older ones. Each page is committed on its own,
// so an interrupted backfill loses at most the page in flight, and the next
// one continues where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "tool/archive/history_paging.hpp"
#include "tool/archive/lobby_fetch.hpp"
#include "tool/cli/settings.hpp"
#include "tool/cli/title_choice.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** How a backfill ended. */
struct BackfillResult {
  /** The archive's key of the player. */
  std::string player;
  /** Pages asked for, and matches new to the archive over all of them. */
  int pages = 0;
  std::size_t added = 0;
  /** The player's archived matches of the title at the end, and the oldest one's end (epoch ms). */
  std::int64_t archived = 0;
  std::optional<std::int64_t> oldest_end_ms;
  /** Whether it stopped at PagingOptions::max_pages with more perhaps to come. */
  bool page_limit_reached = false;
  /** The lobbies of the matches it archived. */
  LobbyTally lobbies;
};

/**
 * Logs in as every fetch does (log_in), opens the archive (open_archive),
 * finds the player by any spelling the archive knows and asks for the pages
 * of `choice`'s history (its title and network; Modern Warfare multiplayer
 * of an Activision ID by default)
 * with the spelling the API accepted last (the name as given for a player the
 * archive does not know), merges the newest page, closes the player's gaps
 * and walks older (HistoryPager), then asks for the lobbies of the matches
 * it archived (fetch_lobbies with `lobbies`, in rounds with the pages' pause).
 * Errors as HistoryPager, with "backfill" naming the walk.
 * Prints nothing but the prompts and the notes of open_archive (standard
 * error). With `archive_uri` the archive is that PostgreSQL database;
 * `logged_in` as for log_in.
 */
BackfillResult backfill(velmora::API& api, const std::optional<std::string>& player_name,
                        const PagingOptions& options, const TitleChoice& choice = {},
                        const LobbyOptions& lobbies = {},
                        const std::optional<std::string>& archive_uri = {}, bool logged_in = false);

/**
 * The --backfill command: backfill() with the pause of `settings`, progress
 * on a terminal with a line for each wait the server asks for (RateLimitLines,
 * which also slow the walk down), a note of what was kept if a signal stops
 * it, a line on standard error for each mapping document that came back as
 * an error, then the
 * summary line on `out`.
 */
void backfill_command(velmora::API& api, const std::optional<std::string>& player_name,
                      const TitleChoice& choice, const Settings& settings, std::ostream& out);

/**
 * The one line that ends a backfill, without line break: new matches, the
 * player's total and the local date of the oldest match, where `matches`
 * names the matches of the title's history (history_display_name): "Backfill
 * of Kestrel#4820175: 170 new Warzone matches, 170 archived, the oldest from
 * 2020-09-19."
 */
std::string backfill_summary(const BackfillResult& result, std::string_view matches);

}  // namespace velmora::tool
