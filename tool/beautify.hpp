// File: the beautify commands for stats.json and match_info.json.
#pragma once

namespace velmora::tool {

/** Renders times, replaces identifiers and orders the tables of stats/stats.json. */
void beautify_data();

/** Renders times and replaces identifiers in stats/match_info.json. */
void beautify_match_data();

}  // namespace velmora::tool
