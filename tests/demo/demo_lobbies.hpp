// File: made-up lobbies of the demo's matches, for the whole-match answers.
//
// The demo server answers the whole-match request (fullMatch) of every match
// its histories hold. A lobby is made around the players the demo knows: each
// history that holds the match puts its own entry in as it is (so a player's
// row in the lobby has the figures of the player's match), and made-up players
// fill the rest. A multiplayer lobby has the match's two teams of
// playerCount / 2 (two teams of 6, of 2 in Arena), the known players on their
// own team; the made-up players' result follows the match's winning team. A
// Warzone lobby has the match's teamCount squads of playerCount / teamCount
// players: the known players' squad ends at their own teamPlacement, every
// other squad at one of the remaining places, each place once. Some made-up
// names come back from lobby to lobby (the regulars of the demo's evenings),
// the others are met once.
//
// Each lobby comes from a seed and its match id only, never from the clock or
// the order of the requests, so every run serves the same lobbies.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <string>
#include <vector>

namespace velmora::demo {

/** The entries of one match in the histories that hold it: the match as each history lists it. */
using KnownPlayers = std::vector<boost::json::object>;

/**
 * The matches of `histories` (each a match history's matches) by match id,
 * with every history's entry of that match, in the order of `histories`.
 */
std::map<std::string, KnownPlayers> matches_by_id(
    const std::vector<const boost::json::array*>& histories);

/**
 * The whole-match answer of the match `known` lists (at least one entry, all
 * of the same match): {"status":"success","data":{"allPlayers":[...]}} with
 * the match's playerCount players, team by team (Warzone: squad by squad, the
 * winners first), each team's known entries first and as they are. A match whose "gameType" is "wz"
 * gets squads and places, any other two teams. Throws std::invalid_argument when `known` is empty
 * or an entry lacks "matchID", "player" or "playerStats".
 */
boost::json::value made_up_lobby(const KnownPlayers& known);

}  // namespace velmora::demo
