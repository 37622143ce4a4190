/*
 * Runs recursive_key_replace over small JSON documents and compares the results in file form. A
 * case is a pair of JSON texts: the input is parsed, replaced and formatted, the expected text is
 * parsed and formatted, and the two strings must match. Layout inside the literals therefore does
 * not matter, while member order and the kind of a number do. The same cases also check that the
 * argument stays unchanged and that a second replacement finds nothing left to do.
 */
#include "tool/clean/key_replace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// The file form shows member order and number kinds, which == on values ignores.
std::string shown(const boost::json::value& value) { return format_json(value, "\n"); }

struct ReplaceCase {
  const char* name;
  // Must be text that parse_json accepts. That is wider than standard JSON here, since one case
  // holds NaN and -Infinity.
  const char* input;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplaceCase. Without it a failing case would be reported as the raw bytes of the struct.
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class RecursiveKeyReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RecursiveKeyReplace, GivesTheExpectedDocument) {
  const boost::json::value input = parse_json(GetParam().input);
  // Taken before the call, since a later snapshot could not tell whether the call had altered its
  // argument.
  const std::string before = shown(input);
  EXPECT_EQ(shown(recursive_key_replace(input)), shown(parse_json(GetParam().expected)));
  EXPECT_EQ(shown(input), before) << "the argument must not change";
}

// Holds as long as no replacement is itself a name that gets replaced: "uav" becomes "UAV", and
// "UAV" stays.
TEST_P(RecursiveKeyReplace, SecondPassChangesNothing) {
  const boost::json::value once = recursive_key_replace(parse_json(GetParam().input));
  EXPECT_EQ(shown(recursive_key_replace(once)), shown(once));
}

// Where several keys map to one name, the first place and the last value win: "br_87": 1, "br_71":
// 2 and "br_brsolo": 3 become a single "BR Solos": 3 standing between "a" and "x". The losing
// value is dropped whole, so {"a": 1} vanishes beside {"b": "uav"} rather than being merged with
// it. Arrays have no such collapse, and "Verdansk" may appear twice there.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecursiveKeyReplace,
    ::testing::Values(
        ReplaceCase{"text", R"("mp_donetsk")", R"("Verdansk")"},
        ReplaceCase{"unknown text", R"("Mp_donetsk")", R"("Mp_donetsk")"},
        ReplaceCase{"display name stays", R"("Verdansk")", R"("Verdansk")"},
        ReplaceCase{"whole text only", R"(["br_x2_br_reveal_x2_event", "event_title_x2",
                    "br_x2_br_reveal_x2_event/event_title_x2"])",
                    R"(["br_x2_br_reveal_x2_event", "event_title_x2", "Battle of Verdansk"])"},
        ReplaceCase{"digits stay a text", R"({"iw8_sh_charlie725": "iw8_sh_charlie725"})",
                    R"({"725": "725"})"},
        ReplaceCase{"empty key", R"({"pac_sentry": {"uav": "pac_sentry"}})",
                    R"({"": {"UAV": ""}})"},
        ReplaceCase{"three keys collapse at the first place with the last value",
                    R"({"a": 0, "br_87": 1, "x": 9, "br_71": 2, "br_brsolo": 3, "z": 4})",
                    R"({"a": 0, "BR Solos": 3, "x": 9, "z": 4})"},
        ReplaceCase{"name before identifier", R"({"Verdansk": 1, "mp_donetsk": 2})",
                    R"({"Verdansk": 2})"},
        ReplaceCase{"collapsing objects are not merged",
                    R"({"mp_don": {"a": 1}, "mp_donetsk": {"b": "uav"}})",
                    R"({"Verdansk": {"b": "UAV"}})"},
        ReplaceCase{"array keeps its order and duplicates",
                    R"(["uav", "mp_donetsk", "foo", "mp_don", "airdrop"])",
                    R"(["UAV", "Verdansk", "foo", "Verdansk", "Care Package"])"},
        ReplaceCase{"objects inside arrays", R"([{"war": 1}, [{"dom": "sd"}]])",
                    R"([{"Team Deathmatch": 1}, [{"Domination": "Search and Destroy"}]])"},
        ReplaceCase{"other values unchanged",
                    R"({"uav": [1, -2, 2.5, 1e300, true, false, null, 18446744073709551615,
                    -9223372036854775808, 1.0, -0.0, NaN, -Infinity]})",
                    R"({"UAV": [1, -2, 2.5, 1e300, true, false, null, 18446744073709551615,
                    -9223372036854775808, 1.0, -0.0, NaN, -Infinity]})"},
        ReplaceCase{"statistics shape",
                    R"({"lifetime": {"mode": {"dom": {"properties": {"kills": 3}},
                    "hc_war": {"properties": {"kills": 1}}, "war_hc": {"properties": {}}},
                    "itemData": {"weapon_marksman": {"iw8_sn_kilo98": {"properties": {}}},
                    "weapon_melee": {"iw8_knife": {}}}}})",
                    R"({"lifetime": {"mode": {"Domination": {"properties": {"kills": 3}},
                    "Team Deathmatch Hardcore": {"properties": {}}},
                    "itemData": {"Marksman Rifles": {"Kar98k": {"properties": {}}},
                    "Melee": {"Combat Knife": {}}}}})"},
        ReplaceCase{"mode key is no identifier", R"({"mode": {"br_all": 1}})",
                    R"({"mode": {"All": 1}})"},
        ReplaceCase{"empty containers", R"({"a": {}, "b": [], "uav": ""})",
                    R"({"a": {}, "b": [], "UAV": ""})"},
        ReplaceCase{"non-ASCII text is kept", R"({"caf\u00e9": "\ud83d\ude00"})",
                    R"({"caf\u00e9": "\ud83d\ude00"})"}));

}  // namespace
}  // namespace velmora::tool
