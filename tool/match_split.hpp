// File: the --split_matches command: one file per match of the match history.
#pragma once

namespace velmora::tool {

/** Splits stats/match_info.json into stats/matches/match_N.json, rendering times first. */
void split_matches_into_files();

}  // namespace velmora::tool
