// File: the HTML report page (stats/report.html).
//
// One self-contained file that opens from disk: the chart library, the data and
// the styles are inside it, and its Content-Security-Policy forbids every
// network load, so opening it sends nothing anywhere. It reads on a laptop and
// a phone, follows the system's light or dark setting, and gives every chart a
// caption and its numbers as a table too. Texts from the data are escaped;
// the charts' data is JSON in a <script type="application/json"> element.
//
// When every chart has drawn, the page sets data-ready="true" and
// data-draw-ms (milliseconds since the page began loading) on <html>; errors
// inside the page are listed in #page-errors and counted in data-errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tool/report/lifetime_figures.hpp"
#include "tool/report/match_figures.hpp"

namespace velmora::tool {

/** Points a per-match series keeps in the page; longer series are thinned evenly. */
inline constexpr std::size_t kMaxChartPoints = 2000;
/** Matches in the table of recent matches. */
inline constexpr std::size_t kRecentMatches = 50;
/** Sessions in the sessions chart (the table lists up to kSessionRows). */
inline constexpr std::size_t kSessionBars = 30;
inline constexpr std::size_t kSessionRows = 100;

/**
 * The page for `players` (as figures_by_player orders them) and, when given,
 * the lifetime figures of stats.json; without them the page says why the
 * lifetime part is missing. `made_at` (epoch seconds) is shown in the header.
 * No players gives a friendly page that says how to archive matches. Any
 * value makes a page: a number of the charts' data that is not finite (also
 * once summed or rounded) is written as null, and a match whose start is no
 * match time (is_match_time) is left off the timelines.
 */
std::string report_page(std::span<const PlayerFigures> players,
                        const std::optional<LifetimeFigures>& lifetime, std::int64_t made_at);

}  // namespace velmora::tool
