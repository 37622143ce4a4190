/*
 * Checks lifetime_figures and duration_seconds against the demo statistics, two fixture files and
 * short documents written in the tests. The demo data is read both raw and after
 * beautify_stats_value, and the two results must agree. The remaining tests cover names that
 * merge, documents without statistics, ratios worked out from other numbers, and duration texts
 * that must be refused. The files are found from the source directory given at build time, so the
 * tests do not depend on the directory they run in.
 */
#include "tool/report/lifetime_figures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool/clean/beautify.hpp"
#include "tool/store/files.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(VELMORA_SOURCE_DIR);

// Reduces the weapons to their names in order, so that one comparison checks both which weapons
// are listed and how they are sorted.
std::vector<std::string> weapon_names(const LifetimeFigures& figures) {
  std::vector<std::string> names;
  for (const WeaponFigures& weapon : figures.top_weapons) names.push_back(weapon.name);
  return names;
}

TEST(LifetimeFigures, ReadsTheDemoStatistics) {
  const boost::json::value stats = read_json_file(kRoot / "data" / "demo" / "stats.json");
  const std::optional<LifetimeFigures> figures = lifetime_figures(stats);
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->player, "Kestrel#4820175");
  EXPECT_EQ(figures->kills, 34673);
  EXPECT_EQ(figures->deaths, 28476);
  // The division 34673 / 28476 gives about 1.21762, so exactly 1.2176 shows that a ratio in the
  // document is preferred to one worked out from kills and deaths.
  EXPECT_DOUBLE_EQ(*figures->kd, 1.2176);
  // The win rate is a fraction of the games played, not of wins and losses.
  EXPECT_DOUBLE_EQ(*figures->win_rate, 1637.0 / 3089);
  EXPECT_EQ(figures->time_played, 1729887);
  EXPECT_DOUBLE_EQ(*figures->score_per_minute, 339.34);
  // Asserted and not just expected, because the next lines index the list.
  ASSERT_EQ(figures->top_weapons.size(), kTopWeapons);
  // The most kills of any weapon, display name, accuracy as the API gave it.
  EXPECT_EQ(figures->top_weapons[0].name, "Oden");
  for (std::size_t i = 1; i < figures->top_weapons.size(); ++i) {
    EXPECT_GE(figures->top_weapons[i - 1].kills, figures->top_weapons[i].kills);
  }
  // Equipment (lethals, tacticals, field upgrades) is no weapon.
  for (const WeaponFigures& weapon : figures->top_weapons) {
    EXPECT_THAT(weapon.name,
                ::testing::Not(::testing::AnyOf("Frag Grenade", "Semtex", "Flash Grenade")));
    ASSERT_TRUE(weapon.accuracy);
  }
  ASSERT_FALSE(figures->time_per_mode.empty());
  EXPECT_EQ(figures->time_per_mode[0].name, "Domination");
}

// The tool's own cleaning must not change what the report shows.
TEST(LifetimeFigures, CleanedStatisticsGiveTheSameFigures) {
  const boost::json::value raw = read_json_file(kRoot / "data" / "demo" / "stats.json");
  const std::optional<LifetimeFigures> from_raw = lifetime_figures(raw);
  const std::optional<LifetimeFigures> from_cleaned = lifetime_figures(beautify_stats_value(raw));
  // Both must hold figures before they are dereferenced below.
  ASSERT_TRUE(from_raw && from_cleaned);
  EXPECT_EQ(from_cleaned->kills, from_raw->kills);
  EXPECT_EQ(from_cleaned->kd, from_raw->kd);
  EXPECT_EQ(from_cleaned->win_rate, from_raw->win_rate);
  EXPECT_EQ(from_cleaned->time_played, from_raw->time_played);
  EXPECT_EQ(from_cleaned->score_per_minute, from_raw->score_per_minute);
  EXPECT_EQ(weapon_names(*from_cleaned), weapon_names(*from_raw));
  // The loop indexes both lists by the size of the raw one, so unequal sizes have to stop the test
  // here.
  ASSERT_EQ(from_cleaned->time_per_mode.size(), from_raw->time_per_mode.size());
  for (std::size_t i = 0; i < from_raw->time_per_mode.size(); ++i) {
    EXPECT_EQ(from_cleaned->time_per_mode[i].name, from_raw->time_per_mode[i].name);
    EXPECT_EQ(from_cleaned->time_per_mode[i].seconds, from_raw->time_per_mode[i].seconds);
  }
}

TEST(LifetimeFigures, ReadsTheCleanedFixture) {
  const std::filesystem::path fixtures = kRoot / "tests" / "fixtures" / "beautify";
  const std::optional<LifetimeFigures> cleaned =
      lifetime_figures(read_json_file(fixtures / "stats_beautified.json"));
  ASSERT_TRUE(cleaned);
  // One day, one hour, one minute and one second: 86400 + 3600 + 60 + 1 = 90061.
  EXPECT_EQ(cleaned->time_played, 90061);
  EXPECT_EQ(cleaned->kills, 1000);
  ASSERT_FALSE(cleaned->top_weapons.empty());
  EXPECT_EQ(cleaned->top_weapons[0].name, "M4A1");
  EXPECT_EQ(cleaned->top_weapons[0].kills, 50);
  EXPECT_EQ(cleaned->top_weapons[0].accuracy, std::nullopt);  // neither accuracy nor hits
  // Modes with no time played are left out.
  std::vector<std::string> modes;
  for (const ModeTime& mode : cleaned->time_per_mode) {
    // The cast drops the decimals that std::to_string would print for a double, so each expected
    // text is just a name and whole seconds, such as 12 hours as 43200.
    modes.push_back(mode.name + " " + std::to_string(static_cast<long long>(mode.seconds)));
  }
  EXPECT_THAT(modes, ::testing::ElementsAre("Gun Game 864000", "BR Solos 172800",
                                            "Domination 43200", "Team Deathmatch 32520"));
}

// Raw identifiers that share a display name add up; cleaning had kept only
// the last of them ("br_brsolo" over "br_87").
TEST(LifetimeFigures, RawModesSharingANameAddUp) {
  const std::filesystem::path fixtures = kRoot / "tests" / "fixtures" / "beautify";
  const std::optional<LifetimeFigures> raw =
      lifetime_figures(read_json_file(fixtures / "stats.json"));
  ASSERT_TRUE(raw);
  ASSERT_FALSE(raw->time_per_mode.empty());
  // Added up, the two entries reach at least 1036800 seconds, 12 days, and lead the list; in the
  // cleaned fixture the same name has 172800 and stands second.
  EXPECT_EQ(raw->time_per_mode[0].name, "BR Solos");
  EXPECT_GE(raw->time_per_mode[0].seconds, 864000 + 172800);
}

TEST(LifetimeFigures, NothingForDocumentsWithoutLifetimeStatistics) {
  // Each text breaks the path at another step: data without "lifetime", an array, null, a
  // "lifetime" that is a number, and no data at all. All must give nothing and not a set of empty
  // figures.
  for (const char* text : {R"({"status": "error", "data": {"message": "not allowed"}})", "[]",
                           "null", R"({"data": {"lifetime": 3}})", R"({"status": "success"})"}) {
    EXPECT_EQ(lifetime_figures(parse_json(text)), std::nullopt) << text;
  }
}

TEST(LifetimeFigures, WorksOutMissingRatiosAndLeavesUnknownsEmpty) {
  // Has no ratio, no score per minute, no games played and no username, so every one of these must
  // be worked out or left empty.
  const boost::json::value stats = parse_json(R"({"data": {"lifetime": {"all": {"properties": {
      "kills": 30, "deaths": 0, "score": 6000, "timePlayedTotal": "0 Days 0 Hours 20 Minutes 0 Seconds",
      "wins": 3, "losses": 1}},
    "itemData": {"weapon_smg": {"iw8_sm_mpapa5": {"properties": {"kills": 9, "hits": 1, "shots": 4}}}}}}})");
  const std::optional<LifetimeFigures> figures = lifetime_figures(stats);
  ASSERT_TRUE(figures);
  // 30 kills over 0 deaths, counted as 1.
  EXPECT_EQ(figures->kd, 30);
  // The 20 minutes arrive as text: 1200 seconds, and 6000 / 20 = 300.
  EXPECT_EQ(figures->score_per_minute, 300);
  // Three wins and one loss are not taken as four games; without a count of games the rate stays
  // unknown.
  EXPECT_EQ(figures->win_rate, std::nullopt);  // no games played
  EXPECT_EQ(figures->player, "");
  ASSERT_EQ(figures->top_weapons.size(), 1u);
  EXPECT_EQ(figures->top_weapons[0].name, "MP5");
  // One hit in four shots, as the entry has no accuracy of its own.
  EXPECT_EQ(figures->top_weapons[0].accuracy, 0.25);
}

TEST(DurationSeconds, ReadsNumbersAndTheToolsTexts) {
  struct Case {
    const char* json;
    std::optional<double> expected;
  };
  // Numbers pass unchanged, fractions included. A text needs all four units and nothing after
  // them, and only the days may be negative: -1 day plus 23:59:55 is -5 seconds, while "-1 Hours"
  // is refused.
  const std::vector<Case> cases = {
      {"90061", 90061},
      {"12.5", 12.5},
      {R"("1 Days 1 Hours 1 Minutes 1 Seconds")", 90061},
      {R"("0 Days 5 Hours 12 Minutes 3 Seconds")", 18723},
      {R"("-1 Days 23 Hours 59 Minutes 55 Seconds")", -5},
      {R"("5 Hours")", std::nullopt},
      {R"("1 Days 1 Hours 1 Minutes 1 Seconds!")", std::nullopt},
      {R"("1 Days -1 Hours 1 Minutes 1 Seconds")", std::nullopt},
      {R"("")", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(duration_seconds(parse_json(c.json)), c.expected) << c.json;
}

}  // namespace
}  // namespace velmora::tool
