// File: made-up match-history records in the API's shape, for the archive's
// tests and end-to-end tests.
//
// Match ids are small integers; a match with a higher id is newer. Match `id`
// ends at made_up_match_end(id) and starts ten minutes before, so histories
// of neighbouring ids line up the way the API's pages do.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>

namespace velmora::testing {

/** Where made-up match `id` ends, in epoch seconds: 1,600,000,000 plus `id` hours. */
constexpr std::int64_t made_up_match_end(std::int64_t id) { return 1'600'000'000 + id * 3600; }

/**
 * Match `id` as the API sends it: times, "mp_crash", "war", a result (even ids
 * win), the player's numbers derived from the id (kills id % 30, 10 deaths, a
 * score of 2000 + id, ...) and "player"."username" `username`, with
 * "player"."uno" `account` when that is not empty.
 */
boost::json::object api_match(std::int64_t id, const std::string& username = "Kestrel",
                              const std::string& account = "");

/** A success record of a match history that holds `matches`. */
boost::json::value history_record(boost::json::array matches);

/**
 * A success record with the api_match() matches of ids `last` down to `first`
 * (newest first, as the API lists them); empty when `last` < `first`.
 */
boost::json::value made_up_history(std::int64_t first, std::int64_t last,
                                   const std::string& username = "Kestrel",
                                   const std::string& account = "");

/** made_up_history() as JSON text, for a fake server's answer. */
std::string made_up_history_text(std::int64_t first, std::int64_t last,
                                 const std::string& username = "Kestrel",
                                 const std::string& account = "");

}  // namespace velmora::testing
