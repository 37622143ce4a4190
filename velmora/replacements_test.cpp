/*
 * Checks the replacement table from two sides: its rows as replacements() lists them, and the
 * answers of display_name() and display_name_or_text() for the same identifiers. The expectations
 * are written out by hand above the tests, so a changed, added or dropped row shows up as a
 * difference in names, sharing or repetition. The Replacements tests walk the whole table, while
 * the DisplayName tests probe single texts, including ones that must not match.
 */
#include "velmora/replacements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// Display names that several identifiers share, with the identifiers in row order.
const std::map<std::string_view, std::vector<std::string_view>> kSharedNames = {
    {"Docks", {"mp_m_overunder", "mp_m_overwinter"}},
    {"Verdansk", {"mp_donetsk", "mp_don"}},
    {"Khandor Hideout", {"mp_hideout", "loading_mp_hideout"}},
    {"Mialstor Tank Factory", {"mp_malyshev", "mp_malyshev_10v10"}},
    {"Team Deathmatch Hardcore", {"hc_war", "war_hc"}},
    {"Kill Confirmed Hardcore", {"hc_conf", "conf_hc"}},
    {"Cyber Attack Hardcore", {"hc_cyber", "cyber_hc"}},
    {"Headquarters Hardcore", {"hc_hq", "hq_hc"}},
    {"Domination Hardcore", {"hc_dom", "dom_hc"}},
    {"Search and Destroy Hardcore", {"hc_sd", "sd_hc"}},
    {"Grind", {"grnd", "grind"}},
    {"Plunder Quads", {"br_dmz_38", "br_dmz_76", "br_dmz_plunquad"}},
    {"BR Solos", {"br_87", "br_71", "br_brsolo"}},
    {"Blood Money", {"br_dmz_104", "br_dmz_plnbld"}},
    {"BR Trios", {"br_25", "br_74", "br_brtrios"}},
    {"BR Quads", {"br_89", "br_brquads"}},
    {"BR Duos", {"br_88", "br_brduos"}},
    {"Warzone Rumble", {"brtdm_113", "brtdm_rmbl"}},
    {"Realism Battle Royale", {"br_br_real", "br_86"}},
    {"Renetti", {"iw8_pi_mike9a3", "iw8_pi_mike9"}},
    {"Kali Sticks", {"iw8_me_kalistick", "iw8_me_akimboblunt"}},
};

// The keys that decide how the statistics tables are ordered.
const std::vector<std::string_view> kOrderingKeys = {
    "mode",
    "Assault Rifles",
    "Shotguns",
    "Marksman Rifles",
    "Snipers",
    "LMGs",
    "Launchers",
    "Pistols",
    "SMGs",
    "Melee",
    "Field Upgrades",
    "Tactical Equipment",
    "Lethal Equipment",
    "Scorestreaks",
    "Accolades",
};

// Both views refer to string literals in the table below, so they outlive the tests.
struct Row {
  std::string_view identifier;
  std::string_view display_name;
};

// Rows whose names are fixed: the categories and a few others worth pinning.
const std::vector<Row> kFixedRows = {
    {"career", "Career"},
    {"scorestreak", "Scorestreak"},
    {"equipment", "Equipment"},
    {"gear", "Gear"},
    {"weapon_bare_hands", "Bare Hands"},
    {"weapon_tactical_rifle", "Tactical Rifle"},
    {"weapon_shotgun", "Shotgun"},
    {"weapon_sniper", "Sniper"},
    {"weapon_lmg", "Light Machine Guns"},
    {"weapon_launcher", "Launcher"},
    {"weapon_pistol", "Pistol"},
    {"weapon_smg", "Submachine Guns"},
    {"weapon_melee", "Melee"},
    {"weapon_assault_rifle", "Assault Rifle"},
    {"attachments", "Attachments"},
    {"weapons", "Weapons"},
    {"specialist", "Specialist"},
    {"weapon", "Weapon"},
    {"weapon_special", "Special"},
    {"weapon_other", "Primary Melee"},
    {"weapon_marksman", "Marksman Rifles"},
    {"pac_sentry", ""},
    {"br_x2_br_reveal_x2_event/event_title_x2", "Battle of Verdansk"},
    {"br_dbd_dbd", "Iron Trials '84"},
    {"br_77", "BR Scopes & Scatterguns"},
    {"iw8_sh_charlie725", "725"},
    {"mp_kstenod", "Verdansk (Night)"},
    {"war", "Team Deathmatch"},
    {"dom", "Domination"},
    {"br", "Battle Royale"},
    {"br_all", "All"},
    {"iw8_ar_mike4", "M4A1"},
    {"equip_frag", "Frag Grenade"},
    {"uav", "UAV"},
    {"super_support_box", "Stopping Power Rounds"},
    {"mp_shipment", "Shipment"},
    {"iw8_ar_akilo47", "AK-47"},
    {"iw8_ar_kilo433", "Kilo 141"},
    {"iw8_sm_mpapa7", "MP7"},
    {"iw8_sn_hdromeo", "HDR"},
};

// Lists each identifier once, in table order. The order matters because kSharedNames is compared
// as vectors, and dropping repeats matters because a second mp_donetsk would otherwise make the
// Verdansk group three entries long instead of two.
std::vector<std::string_view> first_occurrences() {
  std::vector<std::string_view> identifiers;
  for (const Replacement& row : replacements()) {
    if (std::find(identifiers.begin(), identifiers.end(), row.identifier) == identifiers.end()) {
      identifiers.push_back(row.identifier);
    }
  }
  return identifiers;
}

TEST(Replacements, RepeatsOnlyVerdanskBetweenAisle9AndScrapyard) {
  const auto rows = replacements();
  std::vector<std::size_t> repeated;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // insert() reports false in second when the identifier was already in the set, so the index
    // stored is that of the later row, not of the first one.
    if (!seen.insert(rows[i].identifier).second) repeated.push_back(i);
  }
  // Stops the test here on any other count, since front() needs a non-empty vector.
  ASSERT_EQ(repeated.size(), 1u);
  const std::size_t at = repeated.front();
  EXPECT_EQ(rows[at].identifier, "mp_donetsk");
  EXPECT_EQ(rows[at].display_name, "Verdansk");
  // A repeat needs an earlier row with the same identifier, so its index is at least 1 and at - 1
  // cannot wrap around.
  EXPECT_EQ(rows[at - 1].identifier, "mp_m_wallco");
  EXPECT_EQ(rows[at + 1].identifier, "mp_scrapyard");
}

TEST(Replacements, SharesNamesOnlyWithinTheKnownGroups) {
  std::map<std::string_view, std::vector<std::string_view>> by_name;
  for (const std::string_view identifier : first_occurrences()) {
    // Dereferencing relies on the lookup finding each identifier of the table, which
    // TableAndLookupAgree checks on its own. The groups are keyed by what the lookup returns, not
    // by the row's own name.
    by_name[*display_name(identifier)].push_back(identifier);
  }
  std::map<std::string_view, std::vector<std::string_view>> shared;
  for (const auto& [name, identifiers] : by_name) {
    if (identifiers.size() > 1) shared.emplace(name, identifiers);
  }
  // Whole maps are compared, so a new shared name, a missing group and a different order inside a
  // group all fail. A name with a single identifier, such as "Shipment" if only mp_shipment has
  // it, is filtered out before this.
  EXPECT_EQ(shared, kSharedNames);
}

// Because no display name is itself an identifier, a text that has been replaced passes through
// display_name_or_text() a second time unchanged. This covers the empty name too, which must not
// be found as an identifier.
TEST(Replacements, NoNameIsAnIdentifier) {
  for (const Replacement& row : replacements()) {
    EXPECT_FALSE(display_name(row.display_name).has_value()) << '"' << row.display_name << '"';
  }
}

// Looks at the ordering keys from both directions. As results, just two of them may come out of
// the table, for example "Melee" from weapon_melee and "Marksman Rifles" from weapon_marksman. As
// input, none may be found, so replacing names leaves the keys as they are.
TEST(Replacements, NamesMeetOnlyTwoOrderingKeys) {
  std::set<std::string_view> produced;
  for (const Replacement& row : replacements()) {
    if (std::find(kOrderingKeys.begin(), kOrderingKeys.end(), row.display_name) !=
        kOrderingKeys.end()) {
      produced.insert(row.display_name);
    }
  }
  EXPECT_EQ(produced, (std::set<std::string_view>{"Marksman Rifles", "Melee"}));
  for (const std::string_view key : kOrderingKeys) {
    EXPECT_FALSE(display_name(key).has_value()) << key;
  }
}

TEST(Replacements, NamesAreNonEmptyButForPacSentry) {
  for (const Replacement& row : replacements()) {
    // Comparing the two truth values checks both directions at once: pac_sentry must have an empty
    // name, and a row with another identifier must not.
    EXPECT_EQ(row.display_name.empty(), row.identifier == "pac_sentry") << row.identifier;
  }
}

TEST(Replacements, TableAndLookupAgree) {
  for (const Replacement& row : replacements()) {
    // An empty optional never equals a value, so an identifier that is not found fails as well.
    // The lookup gives one answer per identifier, so both mp_donetsk rows must carry the same name
    // to pass.
    EXPECT_EQ(display_name(row.identifier), row.display_name) << row.identifier;
  }
}

TEST(DisplayName, GivesTheFixedNames) {
  for (const Row& row : kFixedRows) {
    const auto found = display_name(row.identifier);
    // Ends the test before the dereference below when an identifier is missing.
    ASSERT_TRUE(found.has_value()) << row.identifier;
    EXPECT_EQ(*found, row.display_name) << row.identifier;
  }
}

TEST(DisplayName, MatchesOnlyTheWholeTextExactly) {
  // Near misses of real identifiers: other letter case, a blank before or after, a missing last
  // letter, and each half of the identifier that contains a slash. A display name, the empty text
  // and two ordering keys must also stay unknown.
  const std::vector<std::string_view> unknown = {
      "Mp_donetsk",
      "MP_DONETSK",
      "mp_donetsk ",
      " mp_donetsk",
      "mp_donets",
      "Verdansk",
      "br_x2_br_reveal_x2_event",
      "event_title_x2",
      "",
      "mode",
      "Accolades",
  };
  for (const std::string_view text : unknown) {
    EXPECT_FALSE(display_name(text).has_value()) << '"' << text << '"';
  }
}

// Separates an identifier whose name is empty from one that is unknown: the first gives an
// optional holding "", the second an empty optional.
TEST(DisplayName, EmptyNameIsAResult) {
  const auto found = display_name("pac_sentry");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "");
}

TEST(DisplayNameOrText, GivesNameOrText) {
  EXPECT_EQ(display_name_or_text("mp_donetsk"), "Verdansk");
  // The fallback to the text depends on whether the identifier is found, not on whether its name
  // is empty, so "pac_sentry" does not come back as itself.
  EXPECT_EQ(display_name_or_text("pac_sentry"), "");
  EXPECT_EQ(display_name_or_text("not an identifier"), "not an identifier");
  EXPECT_EQ(display_name_or_text(""), "");
}

}  // namespace
}  // namespace velmora
