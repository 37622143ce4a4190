// File: the lifetime part of the report page: each player's statistics as
// the game keeps them, title by title.
//
// A snapshot is of one title and mode type (LifetimeSnapshot::title and
// ::mode_type). The page shows the snapshots of multiplayer titles in a
// multiplayer part and those of Warzone ("wz", "wz2") in a Warzone part, and
// within a part each title gets cards and a trend of its own under its own
// name: the figures of one title never stand under another's heading, and a
// trend never jumps from one title to another.
#pragma once

#include <span>

#include "tool/archive/lifetime_snapshot.hpp"
#include "tool/report/page.hpp"
#include "tool/report/page_parts.hpp"

namespace velmora::tool {

/** Whether `snapshot` is of Warzone statistics (mode type "wz" or "wz2"). */
bool is_warzone_snapshot(const LifetimeSnapshot& snapshot);

/**
 * Writes the lifetime section (id "lifetime") for `players`: a multiplayer
 * part (data-part="multiplayer") with each player who has multiplayer
 * matches or multiplayer snapshots, and, when any player has Warzone matches
 * or Warzone snapshots, a Warzone part (data-part="warzone") with each of
 * those. A player without snapshots of a part gets a note that says how to
 * fetch them.
 */
void lifetime_section(PageWriter& page, std::span<const PlayerReport> players);

}  // namespace velmora::tool
