// File: the fetch command with its match history kept in the local archive.
//
// Every fetch of the match history also merges it into stats/history.sqlite,
// quietly, once the JSON files are saved. The files are what the fetch
// promised, so an archive failure never stops them from being saved: it is
// handed back with the fetch's own failures, and the run fails once
// everything else is done.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tool/archive/player_archive.hpp"
#include "tool/fetch/fetch_driver.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/**
 * Merges a success match-history answer that holds matches into the archive
 * (open_player_archive, with the statistics answer for the player key and the
 * `earlier` match_info.json for a new archive); other answers are left alone.
 * Notes go to standard error. Never throws: returns the failure as one line
 * naming the file, or nothing when the merge succeeded or had nothing to do.
 */
std::optional<std::string> archive_fetched_history(
    const std::string& player_name, const boost::json::value& stats_answer,
    const boost::json::value& history_answer,
    const std::optional<EarlierMatchInfo>& earlier) noexcept;

/**
 * get_and_save_data with the fetched match history merged into the archive
 * once the files are saved, so that a full disk or a broken archive never
 * keeps them from being saved. Returns the failures to report once the files
 * are saved, one line each: the data sets that came back as errors
 * (error_answers_text), then the archive's failure. Throws what
 * get_and_save_data throws.
 */
std::vector<std::string> fetch_and_archive(velmora::API& api,
                                           const std::optional<std::string>& player_name,
                                           const FetchSelection& selection);

}  // namespace velmora::tool
