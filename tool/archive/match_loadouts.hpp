// File: the weapons a player took into a match, read from the match's JSON.
//
// A match of the history names the player's loadouts under player.loadouts
// (and player.loadout), each with a primary and a secondary weapon. The
// report counts matches per primary weapon, so the archive reads them from the
// whole match it keeps; a match that names none, or a text that is no match,
// gives none.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tool {

/**
 * The "name" of each loadout's primaryWeapon in player.loadouts, then
 * player.loadout, each identifier once and in that order. Members of another
 * kind are passed over.
 */
std::vector<std::string> match_weapons(const boost::json::value& match);

/** match_weapons of a match as JSON text; none when the text does not parse. */
std::vector<std::string> match_weapons_of_json(std::string_view match_json);

}  // namespace velmora::tool
