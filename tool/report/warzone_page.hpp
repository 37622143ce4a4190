// File: the Warzone section of a view of the report page.
//
// Beside the multiplayer part of each time range: a leaderboard of the
// players with Warzone matches (two or more) and the Warzone matches they
// played together, then per player cards (matches, wins, win, top-5 and
// top-10 rates, K/D, kills and damage per match), the distribution of the
// places, kills and damage per match over time, the figures per mode and the
// last matches, each place with the number of teams where it is known. Only
// Warzone matches count here.
#pragma once

#include <span>

#include "tool/report/insight_figures.hpp"
#include "tool/report/lobby_page.hpp"
#include "tool/report/page.hpp"
#include "tool/report/page_parts.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {

/**
 * Writes the Warzone section of the view of `range` (id "<range>-warzone")
 * for `players`: the Warzone figures of the matches in the range of each
 * player who has Warzone matches at all, in the page's order, with the
 * lobbies of each (`lobbies`, one per player, with all their Warzone matches)
 * against `newest_start`, the start of the page's newest match, and the
 * insights of each, with the weeks and months of all their Warzone matches
 * (`periods`, one per player).
 */
void warzone_section(PageWriter& page, std::span<const WarzoneFigures> players,
                     const TimeRange& range, std::span<const PlayerLobbies> lobbies,
                     std::span<const Periods> periods, std::int64_t newest_start);

}  // namespace velmora::tool
