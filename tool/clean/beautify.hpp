// File: the beautify commands for stats.json and match_info.json.
//
// Each reads its file from the data directory, renders times as texts,
// replaces the game's identifiers by display names (and, for the statistics,
// orders the tables), and only then writes the file back, atomically: a
// failure at any step leaves the file as it was.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <iostream>

#include "tool/clean/key_replace.hpp"
#include "tool/clean/table_order.hpp"
#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * Rewrites `dir`/stats.json: times rendered, identifiers replaced, tables
 * ordered. Writes "Keys sorted and replaced in stats/stats.json." (with the
 * platform's path separator) to `out`. Throws when the file is missing, not
 * JSON or an error record, when a time cannot be rendered or a table cannot be
 * ordered; the file is then not written.
 */
void beautify_data(const std::filesystem::path& dir = DIR_NAME, std::ostream& out = std::cout);

/**
 * Rewrites `dir`/match_info.json: times rendered, identifiers replaced, no
 * ordering. Writes "Keys replaced in stats/match_info.json." to `out`. Throws
 * like beautify_data.
 */
void beautify_match_data(const std::filesystem::path& dir = DIR_NAME,
                         std::ostream& out = std::cout);

/** The statistics transformation of beautify_data, on a value in memory. */
boost::json::value beautify_stats_value(boost::json::value data);

/** The match-history transformation of beautify_match_data, on a value in memory. */
boost::json::value beautify_match_value(boost::json::value data);

}  // namespace velmora::tool
