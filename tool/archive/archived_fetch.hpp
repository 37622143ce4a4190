// File: the fetch command with its match history kept in the local archive.
//
// Every fetch of the match history also merges it into stats/history.sqlite
// once the JSON files are saved, keeps the statistics as the player's
// lifetime snapshot, and pages back through the matches between this fetch
// and the previous one when the fetched page does not reach them. The files
// are what the fetch promised, so an archive failure never stops them from
// being saved: it is handed back with the fetch's own failures, and the run
// fails once everything else is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archive_place.hpp"
#include "tool/archive/history_paging.hpp"
#include "tool/archive/lobby_fetch.hpp"
#include "tool/archive/player_archive.hpp"
#include "tool/cli/settings.hpp"
#include "tool/fetch/fetch_driver.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** What archiving a fetch did, for the line that ends it on a terminal. */
struct ArchivedFetch {
  /** The archive's key of the player; empty when nothing was archived. */
  std::string player;
  std::size_t added = 0;
  /** The player's archived matches of the fetched title's history. */
  std::int64_t total = 0;
  /** Pages of the gap paging, and whether it stopped at its page limit with the gap kept. */
  int pages = 0;
  bool page_limit_reached = false;
  /** The lobbies of the new matches. */
  LobbyTally lobbies;
};

/**
 * Archives what a fetch brought into the archive at `place`: merges a success match history
 * that holds matches (open_archive, with `earlier` for a new archive), closes
 * the gaps it left or found (HistoryPager::close_gaps, pages of `title`'s
 * history of `platform`), asks for the lobbies of the matches new to the
 * archive (fetch_lobbies with `lobbies`), and keeps a success statistics
 * answer as a snapshot taken at `now` (epoch seconds). Nothing is made when the archive file does
 * not exist and the history holds no match. Throws ArchiveError, and std::runtime_error for a
 * history that refused_page refuses (nothing of it is merged) and for a page of the gap that
 * failed.
 */
ArchivedFetch archive_fetch(velmora::GameDataCommons& title, velmora::platforms platform,
                            const FetchedHistory& fetched, const ArchivePlace& place,
                            const std::optional<EarlierMatchInfo>& earlier,
                            const PagingOptions& paging, const LobbyOptions& lobbies,
                            std::int64_t now);

/**
 * "Archive: 23 new Warzone matches for Kestrel#4820175, 343 in total." (names
 * escaped), where `matches` names the matches of the fetched title's history
 * (history_display_name) and the total counts those. After a gap paging that
 * stopped at its page limit it ends "...in total; stopped after 500 pages,
 * the next fetch or --backfill goes on."
 */
std::string archive_line(const ArchivedFetch& archived, std::string_view matches);

/**
 * The line on lobbies that follows the archive line on a terminal, when any
 * was asked for: "Lobbies: 18 kept, 2 missing." (the reason a run stopped
 * added, escaped).
 */
std::string lobbies_line(const LobbyTally& lobbies);

/**
 * get_and_save_data with the fetched history archived (archive_fetch) once the
 * files are saved, so that a full disk or a broken archive never keeps them
 * from being saved; on a terminal the fetch ends with archive_line, and so it
 * does off a terminal when the gap paging stopped at its page limit. Returns
 * the failures to report once the files are saved, one line each: the data
 * sets that came back as errors (error_answers_text), then the archive's
 * failure. The requests go out as `settings` allow, and a gap is paged with
 * its pause. Throws what get_and_save_data throws. `archived_line`, when
 * given, receives archive_line when the history was archived.
 */
std::vector<std::string> fetch_and_archive(velmora::API& api,
                                           const std::optional<std::string>& player_name,
                                           const FetchSelection& selection,
                                           const Settings& settings,
                                           std::string* archived_line = nullptr);

}  // namespace velmora::tool
