// File: the --split_matches command: one file per match of the match history,
// so that each match can be read by itself.
#pragma once

#include <filesystem>
#include <iostream>

#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * Splits data.matches of `dir`/match_info.json into `dir`/matches/match_N.json
 * (N from 1), each without the "loadouts" and "loadout" members of its
 * "player", removes the match_N.json files that an earlier, longer history
 * left beyond the new count, and writes "Matches split into N separate files
 * in stats/matches." to `out`.
 *
 * When the first match still holds an integer "utcStartSeconds",
 * "utcEndSeconds" or "duration", writes "Cleaning match data...", renders the
 * times of the whole document and saves match_info.json before splitting.
 *
 * Creates the matches directory first. Throws when match_info.json is missing,
 * not JSON or an error record, when "data" or "matches" has the wrong kind (a
 * missing member means no matches), when the first match is not an object or
 * rendering fails (nothing written then), and at the first match without a
 * "player" object (the files of the earlier matches stay written). Each file
 * is written atomically.
 */
void split_matches_into_files(const std::filesystem::path& dir = DIR_NAME,
                              std::ostream& out = std::cout);

}  // namespace velmora::tool
