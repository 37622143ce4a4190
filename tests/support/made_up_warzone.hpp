// File: made-up Warzone matches in the API's shape, for the demo server and
// the tests.
//
// A Warzone match has no result: the player's team ends at a place
// (playerStats.teamPlacement, 1 being the win) among teamCount teams. The
// modes are the battle royale ones of a team size (br_brsolo, br_brduos,
// br_brtrios, br_brquads), Rebirth Island and Plunder quads; the numbers are
// those a Warzone player looks at (kills, deaths, damage done and taken, time
// played, gulag kills and deaths, ...). Deterministic: the same arguments give
// the same matches on every machine.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::testing {

/**
 * `count` Warzone matches of the player `username` (as player.username holds
 * it), newest first as the API lists them, the newest ending at `last_end`
 * (epoch seconds) and each older one ending before the next one starts;
 * `seed` varies the numbers. Match ids are decimal texts that begin with
 * "52".
 */
boost::json::array made_up_warzone_matches(std::size_t count, std::int64_t last_end,
                                           const std::string& username, std::uint32_t seed);

/**
 * A success record of a Warzone match history: `matches` and a summary of them
 * per mode and over all ("all": kills, deaths, kdRatio, damageDone,
 * damageTaken, timePlayed, matchesPlayed, wins, topFive, topTen).
 */
boost::json::value warzone_history_record(boost::json::array matches);

}  // namespace velmora::testing
