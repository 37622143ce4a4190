#include "tool/archive/match_loadouts.hpp"

#include <algorithm>
#include <boost/json/parse.hpp>

namespace velmora::tool {
namespace {

const boost::json::value* member(const boost::json::value* value, std::string_view key) {
  const boost::json::object* object = value != nullptr ? value->if_object() : nullptr;
  return object != nullptr ? object->if_contains(key) : nullptr;
}

}  // namespace

std::vector<std::string> match_weapons(const boost::json::value& match) {
  std::vector<std::string> weapons;
  const boost::json::value* player = member(&match, "player");
  for (const char* list : {"loadouts", "loadout"}) {
    const boost::json::value* loadouts = member(player, list);
    if (loadouts == nullptr || !loadouts->is_array()) continue;
    for (const boost::json::value& loadout : loadouts->get_array()) {
      const boost::json::value* name = member(member(&loadout, "primaryWeapon"), "name");
      if (name == nullptr || !name->is_string() || name->get_string().empty()) continue;
      std::string weapon(name->get_string());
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
