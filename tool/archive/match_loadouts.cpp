/*
 * Collects the distinct primary weapon names of a match by walking its two loadout lists. Raw JSON
 * text is parsed first and handed to the same walk, so a text that fails to parse ends as the same
 * empty list as a match without weapons.
 */
#include "tool/archive/match_loadouts.hpp"

#include <algorithm>
#include <boost/json/parse.hpp>

#include "velmora/json.hpp"

namespace velmora::tool {

std::vector<std::string> match_weapons(const boost::json::value& match) {
  std::vector<std::string> weapons;
  const boost::json::value* player = member_of(&match, "player");
  for (const char* list : {"loadouts", "loadout"}) {
    const boost::json::value* loadouts = member_of(player, list);
    if (loadouts == nullptr || !loadouts->is_array()) continue;
    for (const boost::json::value& loadout : loadouts->get_array()) {
      const boost::json::value* name = member_of(member_of(&loadout, "primaryWeapon"), "name");
      if (name == nullptr || !name->is_string() || name->get_string().empty()) continue;
      std::string weapon(name->get_string());
      // A linear search keeps the order of first appearance, which a sorted set would lose.
      if (std::find(weapons.begin(), weapons.end(), weapon) == weapons.end()) {
        weapons.push_back(std::move(weapon));
      }
    }
  }
  return weapons;
}

std::vector<std::string> match_weapons_of_json(std::string_view match_json) {
  boost::system::error_code error;
  const boost::json::value match = boost::json::parse(match_json, error);
  if (error) return {};
  return match_weapons(match);
}

}  // namespace velmora::tool
