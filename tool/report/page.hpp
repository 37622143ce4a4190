// File: the HTML report page (stats/report.html).
//
// One self-contained file that opens from disk: the chart library, the data and
// the styles are inside it, and its Content-Security-Policy forbids every
// network load, so opening it sends nothing anywhere. It reads on a laptop and
// a phone, follows the system's light or dark setting, and gives every chart a
// caption and its numbers as a table too. Texts from the data are escaped;
// the charts' data is JSON in a <script type="application/json"> element.
//
// The archived matches are shown in four time ranges (kTimeRanges), each a
// view of its own with every card, chart and table worked out here; the
// range buttons (links to #all, #last-90-days, ...) switch views in the page
// without any request. Times are written in UTC inside <time datetime>
// elements and shown by the page in the viewer's time zone, which the header
// names; chart axes fall on the viewer's days and weeks.
//
// A chart is drawn when it comes into sight: when a view is shown, the
// charts of that view (and of the lifetime part) within a few hundred pixels
// of the window are drawn at once; the others when the reader scrolls to
// them (or prints the page), so a page of many players and charts opens as
// fast as one of a few. A link to a part of a view (#all-player-1) shows that
// part first. When the charts in sight of the shown view have drawn, the page
// sets data-ready="true" and data-draw-ms (milliseconds since the page began
// loading) on <html>; charts drawn later change neither. Each drawn canvas
// gets data-drawn="true". Errors inside the page are listed in #page-errors
// and counted in data-errors. Each table's panel (.scroll) that is shown
// gets data-fits="true" when the table fits its width, wrapping names and
// headings between words; one that does not fit stops wrapping, scrolls
// sideways and gets a visible hint (.scroll-hint) just before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/lifetime_snapshot.hpp"
#include "tool/report/lifetime_figures.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/match_lobbies.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {

/**
 * Points a per-match series keeps in the page; longer series are thinned
 * evenly. About two per pixel of a chart's width on a laptop.
 */
inline constexpr std::size_t kMaxChartPoints = 1000;
/** Matches in the table of recent matches. */
inline constexpr std::size_t kRecentMatches = 50;
/** Sessions in the sessions chart (the table lists up to kSessionRows). */
inline constexpr std::size_t kSessionBars = 30;
inline constexpr std::size_t kSessionRows = 100;

/** A time range of the page: the matches that started less than `days` days before the newest. */
struct TimeRange {
  /** The view's name and the link's fragment ("last-30-days"). */
  std::string_view key;
  std::string_view label;
  /** 0 for every match. */
  std::int64_t days;
};
inline constexpr TimeRange kTimeRanges[] = {{"all", "All", 0},
                                            {"last-90-days", "90 days", 90},
                                            {"last-30-days", "30 days", 30},
                                            {"last-7-days", "7 days", 7}};

/**
 * The matches of `matches` in `range`: those whose start is a match time and
 * lies less than range.days * 86400 seconds before `newest_start`; all of them
 * for a range of 0 days.
 */
std::vector<ArchivedMatch> matches_in_range(std::span<const ArchivedMatch> matches,
                                            const TimeRange& range, std::int64_t newest_start);

/**
 * One player of the report: the figures of their multiplayer matches, their
 * lifetime snapshots and the figures of their Warzone matches.
 */
struct PlayerReport {
  /** Multiplayer matches only (is_multiplayer); the player's name even without any. */
  PlayerFigures figures;
  /**
   * Of any titles and mode types, oldest first; the lifetime part shows the
   * last one of each title, and two or more of one title draw its trend
   * (lifetime_page).
   */
  std::vector<LifetimeSnapshot> snapshots;
  /** Warzone matches only (is_warzone). */
  WarzoneFigures warzone;
  /**
   * The lobbies of the player's matches (of both kinds; each part reads those
   * of its own matches); none makes a page without the lobbies' parts.
   */
  MatchLobbies lobbies;
};

/**
 * The players of `matches`, each with the figures of their multiplayer and
 * of their Warzone matches (a match of any other mode type counts in
 * neither) and no snapshots; most matches of both kinds first, ties by name.
 */
std::vector<PlayerReport> reports_by_player(std::span<const ArchivedMatch> matches);

/**
 * The page for `players` (in this order; reports_by_player orders by matches).
 * Multiplayer and Warzone figures are never mixed: with Warzone matches in
 * any player's report the page gets a Warzone section in each time range
 * beside the multiplayer part; without, it has none.
 * `made_at` (epoch seconds) is shown in the header. No players gives a
 * friendly page that says how to archive matches. Any value makes a page: a
 * number of the charts' data that is not finite (also once summed or
 * rounded) is written as null, and a match whose start is no match time
 * (is_match_time) is left off the timelines and out of every range but all.
 */
std::string report_page(std::span<const PlayerReport> players, std::int64_t made_at);

}  // namespace velmora::tool
