// File: the beautify commands for stats.json and match_info.json.
//
// Each reads its file from DIR_NAME, renders times as texts, replaces the
// game's identifiers by display names (and, for the statistics, orders the
// tables), and only then writes the file back, atomically: a failure at any
// step leaves the file as it was.
#pragma once

#include <boost/json/value.hpp>

#include "tool/key_replace.hpp"
#include "tool/table_order.hpp"

namespace velmora::tool {

/**
 * Rewrites stats/stats.json: times rendered, identifiers replaced, tables
 * ordered. Prints "Keys sorted and replaced in stats/stats.json." (with the
 * platform's path separator). Throws when the file is missing or not JSON,
 * when a time cannot be rendered or a table cannot be ordered; the file is
 * then not written.
 */
void beautify_data();

/**
 * Rewrites stats/match_info.json: times rendered, identifiers replaced, no
 * ordering. Prints "Keys replaced in stats/match_info.json.". Throws like
 * beautify_data.
 */
void beautify_match_data();

/** The statistics transformation of beautify_data, on a value in memory. */
boost::json::value beautify_stats_value(boost::json::value data);

/** The match-history transformation of beautify_match_data, on a value in memory. */
boost::json::value beautify_match_value(boost::json::value data);

}  // namespace velmora::tool
