// File: a fetch or a backfill of every player of a --players file, in one run.
//
// A group shares one archive (often a PostgreSQL database, see
// archive_place.hpp); one run brings every member up to date with one login,
// one facade (so the parallel limit and the slow-down after the server asked
// for a wait hold across players) and one summary line per player. A player
// that fails is reported and the run goes on to the next; the run fails at
// the end when any did.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tool/cli/data_sets.hpp"
#include "tool/cli/players_file.hpp"
#include "tool/cli/settings.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/**
 * fetch_and_archive of each player in turn with `selection`'s data sets and
 * the player's own title and network; one line per player on `out`
 * ("NAME: " and the archive line, or "fetched."; "NAME: failed: WHY"). Logs in
 * with the first player; a login that fails ends the run (it is thrown).
 * Returns one failure line per player that failed.
 */
std::vector<std::string> fetch_group(velmora::API& api, const std::vector<GroupPlayer>& players,
                                     const FetchSelection& selection, Settings settings,
                                     std::ostream& out);

/**
 * backfill_command of each player in turn with the player's own title and
 * network, as fetch_group does the fetches; the line of a player is the
 * backfill's summary.
 */
std::vector<std::string> backfill_group(velmora::API& api, const std::vector<GroupPlayer>& players,
                                        Settings settings, std::ostream& out);

}  // namespace velmora::tool
