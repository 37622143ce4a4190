// File: made-up lobbies of made-up matches for the report's tests, fuzzing and benchmark.
//
// Deterministic, like the made-up matches: a multiplayer lobby is 12 players
// in two teams of 6 ("allies", "axis"), a Warzone lobby 150 players in squads
// of four ("team_1", ...) ending at places 1 to 38. The match's own player is
// in it by name (the archive's key, no account id) with the match's own
// numbers; the rest of their team comes from a roster of friends
// (kLobbyFriends, each with an account id but the last, who has a name with
// markup and no account), the others are strangers of that match only.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lobby_rows.hpp"

namespace velmora::testing {

/** A friend of the roster: a name and, unless empty, an account id. */
struct LobbyFriend {
  const char* name;
  const char* account;
};

/** The roster the made-up lobbies take team mates from. */
inline constexpr LobbyFriend kLobbyFriends[] = {
    {"Wren#1100001", "8001"},      {"Osprey#1100002", "8002"}, {"Heron#1100003", "8003"},
    {"Plover#1100004", "8004"},    {"Swift#1100005", "8005"},  {"Linnet#1100006", "8006"},
    {"<b>Gull</b> & \"Tern\"", ""}};

/**
 * The lobby of `match` (12 players for multiplayer, 150 for Warzone), the
 * match's own player in its answer's place `seed` % size, their team mates
 * drawn from kLobbyFriends with dice of `seed`.
 */
std::vector<tool::LobbyPlayer> made_up_lobby(const tool::ArchivedMatch& match, std::uint32_t seed);

/** A whole-match answer of match `match_id` listing `players` as the API would. */
boost::json::value lobby_answer(const std::string& match_id,
                                const std::vector<tool::LobbyPlayer>& players);

}  // namespace velmora::testing
