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

// Every identifier once, in the order of its first row.
const std::vector<std::string_view> kIdentifiersInOrder = {
    "career",
    "mp_hackney_yard",
    "mp_aniyah",
    "mp_euphrates",
    "mp_raid",
    "mp_m_pine",
    "mp_m_stack",
    "mp_deadzone",
    "mp_quarry",
    "mp_m_overunder",
    "mp_cave_am",
    "mp_cave",
    "mp_runner",
    "mp_runner_pm",
    "mp_hackney_am",
    "mp_piccadilly",
    "mp_spear",
    "mp_spear_pm",
    "mp_petrograd",
    "mp_m_hill",
    "mp_m_king",
    "mp_m_speedball",
    "mp_m_showers",
    "mp_downtown_gw",
    "mp_m_speed",
    "mp_farms2_gw",
    "mp_port2_gw",
    "mp_crash",
    "mp_vacant",
    "mp_shipment",
    "mp_m_cargo",
    "mp_m_cage",
    "mp_m_overwinter",
    "mp_emporium",
    "mp_rust",
    "mp_boneyard_gw",
    "mp_m_fork",
    "mp_donetsk",
    "mp_hideout",
    "loading_mp_hideout",
    "mp_aniyah_tac",
    "mp_backlot",
    "mp_village",
    "mp_hardhat",
    "mp_m_wallco",
    "mp_scrapyard",
    "mp_m_trench",
    "mp_promenade_gw",
    "mp_don",
    "mp_garden",
    "mp_oilrig",
    "mp_harbor",
    "mp_layover_gw",
    "mp_m_cornfield",
    "mp_m_stadium",
    "mp_malyshev",
    "mp_malyshev_10v10",
    "mp_broadcast",
    "mp_riverside_gw",
    "mp_m_train",
    "mp_kstenod",
    "mp_escape",
    "mp_herat",
    "mp_killhouse",
    "mp_m_drainage",
    "war",
    "sd",
    "dom",
    "tdef",
    "dm",
    "koth",
    "hq",
    "arena",
    "arm",
    "conf",
    "cyber",
    "hc_war",
    "hc_arena",
    "hc_arm",
    "hc_conf",
    "hc_cyber",
    "hc_dm",
    "hc_hq",
    "hc_dom",
    "hc_sd",
    "cyber_hc",
    "war_hc",
    "dom_hc",
    "sd_hc",
    "conf_hc",
    "gun",
    "gun_hc",
    "siege",
    "infect",
    "arena_osp",
    "hq_hc",
    "grnd",
    "grind",
    "ctf",
    "br_all",
    "br",
    "br_dmz",
    "br_dmz_38",
    "br_87",
    "br_dmz_104",
    "koth_hc",
    "br_25",
    "br_89",
    "br_dmz_76",
    "br_77",
    "br_dmz_85",
    "dd_hc",
    "dd",
    "br_71",
    "br_74",
    "br_88",
    "brtdm_113",
    "brtdm_rmbl",
    "br_brsolo",
    "br_brduos",
    "br_brtrios",
    "br_brquads",
    "br_dmz_plnbld",
    "br_br_real",
    "br_86",
    "br_brthquad",
    "br_jugg_brtriojugr",
    "br_dmz_plunquad",
    "br_dmz_bldmnytrio",
    "br_mini_miniroyale",
    "br_brbbsolo",
    "br_jugg_brquadjugr",
    "br_kingslayer_kingsltrios",
    "br_truckwar_trwarsquads",
    "br_zxp_zmbroy",
    "br_brhwntrios",
    "rugby",
    "br_brsolohwn",
    "br_dmz_plndcndy",
    "br_jugg_jugpmpkn",
    "br_rebirth_rbrthtrios",
    "br_rebirth_rbrthduos",
    "br_rebirth_rbrthquad",
    "br_dmz_plndtrios",
    "br_rebirth_resurgence_trios",
    "br_mini_rebirth_mini_royale_quads",
    "br_bodycount_pwergrb",
    "br_rebirth_resurgence_mini",
    "br_payload_payload",
    "br_mini_rebirth_mini_royale_trios",
    "br_x2_br_reveal_x2_event/event_title_x2",
    "br_rumble_clash",
    "br_dbd_dbd",
    "br_gxp_gov",
    "scorestreak",
    "equipment",
    "gear",
    "weapon_bare_hands",
    "weapon_tactical_rifle",
    "weapon_shotgun",
    "weapon_sniper",
    "weapon_lmg",
    "weapon_launcher",
    "weapon_pistol",
    "weapon_smg",
    "weapon_melee",
    "weapon_assault_rifle",
    "attachments",
    "weapons",
    "specialist",
    "weapon",
    "weapon_special",
    "iw8_ar_akilo47",
    "iw8_ar_kilo433",
    "iw8_ar_mcharlie",
    "iw8_ar_falima",
    "iw8_ar_asierra12",
    "iw8_sm_mpapa7",
    "iw8_sm_augolf",
    "iw8_sm_uzulu",
    "iw8_sh_romeo870",
    "iw8_sh_charlie725",
    "iw8_sh_aalpha12",
    "iw8_sh_oscar12",
    "iw8_lm_pkilo",
    "iw8_lm_mgolf34",
    "iw8_lm_lima86",
    "iw8_lm_dblmg",
    "iw8_sn_mike14",
    "iw8_sn_delta",
    "iw8_sn_alpha50",
    "iw8_sn_hdromeo",
    "iw8_sn_sbeta",
    "iw8_pi_papa320",
    "iw8_pi_cpapa",
    "iw8_la_rpapa7",
    "iw8_la_juliet",
    "iw8_la_gromeo",
    "iw8_la_kgolf",
    "iw8_me_riotshield",
    "equip_gas_grenade",
    "equip_snapshot_grenade",
    "equip_decoy",
    "equip_smoke",
    "equip_concussion",
    "equip_hb_sensor",
    "equip_flash",
    "equip_adrenaline",
    "equip_frag",
    "equip_thermite",
    "equip_semtex",
    "equip_claymore",
    "equip_c4",
    "equip_at_mine",
    "equip_throwing_knife",
    "equip_molotov",
    "iw8_knife",
    "weapon_other",
    "iw8_ar_tango21",
    "iw8_ar_falpha",
    "iw8_ar_mike4",
    "iw8_sm_papa90",
    "iw8_sm_mpapa5",
    "iw8_sm_beta",
    "iw8_sh_dpapa12",
    "iw8_lm_mgolf36",
    "iw8_sn_kilo98",
    "iw8_pi_mike1911",
    "iw8_pi_golf21",
    "iw8_pi_decho",
    "weapon_marksman",
    "iw8_lm_kilo121",
    "iw8_ar_scharlie",
    "iw8_ar_sierra552",
    "iw8_sm_smgolf45",
    "iw8_pi_mike9a3",
    "iw8_lm_mkilo3",
    "iw8_sh_mike26",
    "iw8_sn_crossbow",
    "iw8_sn_sksierra",
    "iw8_ar_galima",
    "iw8_me_kalistick",
    "iw8_sm_victor",
    "iw8_sn_xmike109",
    "iw8_pi_mike9",
    "iw8_me_akimboblunt",
    "iw8_ar_anovember94",
    "iw8_sm_charlie9",
    "iw8_me_akimboblades",
    "iw8_lm_sierrax",
    "iw8_ar_valpha",
    "iw8_sn_romeo700",
    "cruise_predator",
    "manual_turret",
    "toma_strike",
    "sentry_gun",
    "hover_jet",
    "precision_airstrike",
    "juggernaut",
    "pac_sentry",
    "chopper_gunner",
    "gunship",
    "white_phosphorus",
    "nuke",
    "chopper_support",
    "bradley",
    "uav",
    "directional_uav",
    "airdrop",
    "airdrop_multiple",
    "radar_drone_overwatch",
    "scrambler_drone_guard",
    "super_emp_drone",
    "super_trophy",
    "super_ammo_drop",
    "super_weapon_drop",
    "super_fulton",
    "super_armor_drop",
    "super_select",
    "super_tac_insert",
    "super_recon_drone",
    "super_deadsilence",
    "super_supply_drop",
    "super_tac_cover",
    "super_support_box"};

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

std::vector<std::string_view> first_occurrences() {
  std::vector<std::string_view> identifiers;
  for (const Replacement& row : replacements()) {
    if (std::find(identifiers.begin(), identifiers.end(), row.identifier) == identifiers.end()) {
      identifiers.push_back(row.identifier);
    }
  }
  return identifiers;
}

TEST(Replacements, HasTheRowsInTheirOrder) {
  EXPECT_EQ(replacements().size(), 286u);
  EXPECT_EQ(first_occurrences(), kIdentifiersInOrder);
}

TEST(Replacements, RepeatsOnlyVerdanskBetweenAisle9AndScrapyard) {
  const auto rows = replacements();
  std::vector<std::size_t> repeated;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!seen.insert(rows[i].identifier).second) repeated.push_back(i);
  }
  ASSERT_EQ(repeated.size(), 1u);
  const std::size_t at = repeated.front();
  EXPECT_EQ(rows[at].identifier, "mp_donetsk");
  EXPECT_EQ(rows[at].display_name, "Verdansk");
  EXPECT_EQ(rows[at - 1].identifier, "mp_m_wallco");
  EXPECT_EQ(rows[at + 1].identifier, "mp_scrapyard");
}

TEST(Replacements, HasDistinctIdentifiersAndNames) {
  std::set<std::string_view> identifiers;
  std::set<std::string_view> names;
  for (const Replacement& row : replacements()) {
    identifiers.insert(row.identifier);
    names.insert(row.display_name);
  }
  EXPECT_EQ(identifiers.size(), 285u);
  EXPECT_EQ(names.size(), 261u);
}

TEST(Replacements, SharesNamesOnlyWithinTheKnownGroups) {
  std::map<std::string_view, std::vector<std::string_view>> by_name;
  for (const std::string_view identifier : first_occurrences()) {
    by_name[*display_name(identifier)].push_back(identifier);
  }
  std::map<std::string_view, std::vector<std::string_view>> shared;
  for (const auto& [name, identifiers] : by_name) {
    if (identifiers.size() > 1) shared.emplace(name, identifiers);
  }
  EXPECT_EQ(shared, kSharedNames);
}

TEST(Replacements, NoNameIsAnIdentifier) {
  for (const Replacement& row : replacements()) {
    EXPECT_FALSE(display_name(row.display_name).has_value()) << '"' << row.display_name << '"';
  }
}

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
    EXPECT_EQ(row.display_name.empty(), row.identifier == "pac_sentry") << row.identifier;
  }
}

TEST(Replacements, TableAndLookupAgree) {
  for (const Replacement& row : replacements()) {
    EXPECT_EQ(display_name(row.identifier), row.display_name) << row.identifier;
  }
}

TEST(DisplayName, GivesTheFixedNames) {
  for (const Row& row : kFixedRows) {
    const auto found = display_name(row.identifier);
    ASSERT_TRUE(found.has_value()) << row.identifier;
    EXPECT_EQ(*found, row.display_name) << row.identifier;
  }
}

TEST(DisplayName, MatchesOnlyTheWholeTextExactly) {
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

TEST(DisplayName, EmptyNameIsAResult) {
  const auto found = display_name("pac_sentry");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "");
}

}  // namespace
}  // namespace velmora
