// File: paging through a player's dated match history into the archive.
//
// The API answers a player's latest matches, or a page of the matches that
// ended between two moments. Two walks use those pages: closing a gap (the
// matches between two fetches that the later fetch's page did not reach) and
// walking older than the oldest archived match (--backfill, which begins with
// the newest page as a fetch does, so that one run brings everything). Each
// page is merged in its own transaction, so an interrupted walk loses at most
// the page in flight; a gap that is not closed yet stays in the archive and
// the next fetch or backfill goes on with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/archive/page_bounds.hpp"
#include "tool/cli/progress.hpp"
#include "tool/cli/settings.hpp"
#include "tool/fetch/page_pace.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** What the pages of one command have brought so far. */
struct PagingTally {
  int pages = 0;
  std::size_t added = 0;
  /** The ids of the matches added, page after page. */
  std::vector<std::string> added_ids;
  /** Bytes of JSON of the matches merged, against PagingOptions::max_bytes. */
  std::size_t bytes = 0;
  /** Whether the walk stopped at PagingOptions::max_pages with more perhaps to come. */
  bool page_limit_reached = false;
};

struct PagingOptions {
  /**
   * The wait between two pages, for the API's rate limits; after an answer
   * 429 Too Many Requests it doubles (up to 10 s) and the page is asked for
   * again (PagePace).
   */
  std::chrono::milliseconds pause = kDefaultBackfillPause;
  /** The most pages one command asks for. */
  int max_pages = 500;
  /** The most bytes of matches one command merges (refused_page). */
  std::size_t max_bytes = kMaxRunBytes;
  /** Where each page shows on a terminal; none when null. */
  Progress* progress = nullptr;
  /**
   * Where the walk hears of the rate-limit waits the library makes within a
   * page's request (RateLimitLines::hookup): a 429 waited out slows the walk
   * down like one that stands (PagePace). Nothing is heard when empty.
   */
  RateLimitHookup rate_limits;
  /** Called after each committed page with the tally so far. */
  std::function<void(const PagingTally&)> on_page;
};

/**
 * What a walk stopped by a signal kept, for InterruptNote: "Stopped: 3 pages
 * with 45 new matches kept in stats/history.sqlite."
 */
std::string kept_note(const PagingTally& tally, const std::filesystem::path& archive_file);

/**
 * The walks over one player's history of a title (`title`'s matches of
 * `platform`, archived as that title's HistoryKind). `request_name` is the name the pages
 * are asked for with (the spelling the API accepted last); `what` names the
 * walk in errors ("backfill"). A page that is an error answer, holds more
 * than MatchArchive::kMaxMatchesPerMerge matches or is refused by
 * refused_page (with the bytes of `tally` and PagingOptions::max_bytes) throws
 * std::runtime_error naming the page, the reason and the pages before it, if
 * any, which stay archived; ArchiveError as MatchArchive.
 */
class HistoryPager {
 public:
  HistoryPager(velmora::GameDataCommons& title, velmora::platforms platform, ArchiveStore& archive,
               std::string player, std::string request_name, const PagingOptions& options,
               PagingTally& tally, std::string what);
  ~HistoryPager();
  HistoryPager(const HistoryPager&) = delete;
  HistoryPager& operator=(const HistoryPager&) = delete;

  /**
   * Merges the player's newest page, the one a fetch asks for. When it does
   * not reach back to the archived matches, the merge keeps the stretch
   * between as a gap for close_gaps().
   */
  void merge_newest();

  /**
   * Closes the player's gaps, newest first: pages between the gap's ends
   * until a page reaches back to the matches before the gap, is not full,
   * brings nothing or nothing older. Stops at the page limit with the gap
   * kept.
   */
  void close_gaps();

  /**
   * Pages older than the oldest archived match until a page brings nothing
   * older; nothing without an archived match.
   */
  void walk_older();

  /** The archive's key of the player; a page may give it the "#number" it lacked. */
  const std::string& player() const { return player_; }
  /** The history the pages belong to. */
  const HistoryKind& kind() const { return kind_; }

 private:
  // Pauses between pages, shows progress, asks for the page that ended
  // between the two moments (0: no limit) and merges it.
  MergeCounts merge_page(std::int64_t start_ms, std::int64_t end_ms);
  bool at_page_limit();

  velmora::GameDataCommons& title_;
  velmora::platforms platform_;
  HistoryKind kind_;
  ArchiveStore& archive_;
  std::string player_;
  std::string request_name_;
  const PagingOptions& options_;
  PagingTally& tally_;
  std::string what_;
  // The pause between pages, longer after the API asked to slow down.
  PagePace pace_;
};

}  // namespace velmora::tool
