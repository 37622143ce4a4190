// File: the "Insights" part of a player's section of the report page.
//
// What a player can act on, from insight_figures: the records with a link to
// the row of the match that set each, the streaks, this week and this month
// against the last written out in words, and three charts of when the player
// plays best (by hour, by day of the week, by match of a session) whose bars
// on fewer than kEnoughMatches matches are drawn pale and hatched and
// labelled so. Under each chart one sentence names the best and the worst
// group only when both stand on kEnoughMatches matches or more; otherwise it
// says there are not enough matches yet. The page states both rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/html.hpp"
#include "tool/report/insight_figures.hpp"
#include "tool/report/page_parts.hpp"

namespace velmora::tool {

/** A player's matches of one kind in one view, and their insights. */
struct InsightSource {
  std::string_view player;
  /** The view's matches, oldest first, as `insights` indexes them. */
  std::span<const ArchivedMatch> matches;
  PlayKind kind = PlayKind::kMultiplayer;
  const Insights& insights;
  const Periods& periods;
  /**
   * The id of the player's section: the row of match i in its table of
   * matches is match_row_id(section, i).
   */
  Html section;
  /** The moment the weeks and months are taken at (the page's newest match). */
  std::int64_t reference = 0;
};

/**
 * The indices of the matches that hold a record, each once, newest first:
 * the table of matches adds rows for them when they are older than its last
 * matches, so that every record's link has its row.
 */
std::vector<std::size_t> record_matches(const Records& records);

/**
 * Writes the insights part into `page`. Data-fields of its texts: "record-…"
 * for each record's value, "streak-…", "week-…"/"month-…" for the
 * comparisons, "insight-hour", "insight-weekday", "insight-session" for the
 * charts' sentences; a Warzone part's fields begin with "wz-".
 */
void insights_part(PageWriter& page, const InsightSource& source);

}  // namespace velmora::tool
