/*
 * Checks the weapon names drawn from a match, going through the text entry point so that parsing
 * and walking are both exercised.
 */
#include "tool/archive/match_loadouts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "iw8_ar_mike4" stands twice in loadouts but comes out once, at its first place.
TEST(MatchWeapons, TakesEachPrimaryWeaponOnceLoadoutsFirst) {
  EXPECT_THAT(match_weapons_of_json(R"({"player": {
      "loadouts": [{"primaryWeapon": {"name": "iw8_ar_mike4", "label": null},
                    "secondaryWeapon": {"name": "iw8_pi_papa320"}},
                   {"primaryWeapon": {"name": "iw8_sm_mpapa7"}},
                   {"primaryWeapon": {"name": "iw8_ar_mike4"}}],
      "loadout": [{"primaryWeapon": {"name": "iw8_sn_hdromeo"}}]}})"),
              ElementsAre("iw8_ar_mike4", "iw8_sm_mpapa7", "iw8_sn_hdromeo"));
}

TEST(MatchWeapons, PassesOverWhatIsNoLoadout) {
  // The first two fail in the parse; the others parse and yield nothing in the walk, the fifth
  // because its loadouts is an object instead of an array.
  const std::vector<const char*> cases = {
      "",
      "not json",
      "[]",
      R"({"player": null})",
      R"({"player": {"loadouts": {"primaryWeapon": {"name": "x"}}}})",
      R"({"player": {"loadouts": [null, 3, {"primaryWeapon": null},
                                  {"primaryWeapon": {"name": 7}},
                                  {"primaryWeapon": {"name": ""}}]}})",
  };
  for (const char* text : cases) EXPECT_THAT(match_weapons_of_json(text), IsEmpty()) << text;
}

}  // namespace
}  // namespace velmora::tool
