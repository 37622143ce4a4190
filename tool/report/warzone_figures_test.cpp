/*
 * Checks the Warzone figures from the single value up to a player's whole set: which places and
 * team counts are accepted, how a place reads as text, which mode types count as Warzone, what a
 * tally makes of a list of places, and how matches are filtered, sorted and grouped. Nearly all
 * input comes from warzone_match, whose fixed kills, deaths and damage make sums predictable from
 * the number of matches. The text and tally cases are tables run through parameterized suites,
 * with PrintTo describing the case that failed.
 */
#include "tool/report/warzone_figures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;

// Used as input and never as an expected value, since NaN compares unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The match id is the start written as text, so matches with different starts also differ in id.
// The defaults make a BR Quads match of the older mode type; pass "mp" to get a multiplayer match
// that still has a placement.
ArchivedMatch warzone_match(std::int64_t start, std::optional<double> placement,
                            std::string mode = "br_brquads", std::string mode_type = "wz") {
  ArchivedMatch m;
  m.player = "p";
  // Reads mode_type before the next line moves from it; in the other order the comparison would
  // look at a moved-from string.
  m.title = mode_type == "wz2" ? "mw2" : "mw";
  m.mode_type = std::move(mode_type);
  m.match_id = std::to_string(start);
  m.start_seconds = start;
  m.end_seconds = start + 1200;
  m.mode = std::move(mode);
  m.map = "mp_don";
  m.placement = placement;
  m.kills = 4;
  m.deaths = 2;
  m.damage_done = 1000;
  return m;
}

TEST(PlacementOf, TakesOnlyPositiveWholeNumbers) {
  struct Case {
    std::optional<double> placement;
    std::optional<std::int64_t> expected;
  };
  // The values sit close to both ends of the accepted range: 1 against 0.999 and 0 below, 2^53
  // against 2^63 above, where the cast to int64 would no longer be defined.
  const std::vector<Case> cases = {
      {1, 1},
      {150, 150},
      {9007199254740992.0, 9007199254740992},  // 2^53, whole and within int64
      {std::nullopt, std::nullopt},
      {0, std::nullopt},
      {-1, std::nullopt},
      {2.5, std::nullopt},
      {0.999, std::nullopt},
      {kNaN, std::nullopt},
      {kInfinity, std::nullopt},
      {-kInfinity, std::nullopt},
      {9223372036854775808.0, std::nullopt},  // 2^63: beyond int64
      {1e300, std::nullopt},
  };
  for (const Case& c : cases) {
    // The fallback only labels a failure of the case without a placement; no case uses that number
    // itself.
    EXPECT_EQ(placement_of(warzone_match(0, c.placement)), c.expected)
        << c.placement.value_or(-12345);
  }
}

struct PlacementTextCase {
  std::optional<double> placement;
  std::optional<double> team_count;
  const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure shows the place and
// the count instead of the raw bytes of the struct.
void PrintTo(const PlacementTextCase& c, std::ostream* out) {
  *out << (c.placement ? std::to_string(*c.placement) : "no place") << " of "
       << (c.team_count ? std::to_string(*c.team_count) : "no count");
}

class PlacementTextCases : public ::testing::TestWithParam<PlacementTextCase> {};

// A refused team count must cost only the " of 50" part, never the place itself; a refused place
// leaves the dash, whatever the count.
TEST_P(PlacementTextCases, NamesTheTeamsOnlyWhenTheirNumberIsSane) {
  ArchivedMatch match = warzone_match(100, GetParam().placement);
  match.team_count = GetParam().team_count;
  EXPECT_EQ(placement_text(match), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTextCases,
    ::testing::Values(
        PlacementTextCase{16, 50, "16th of 50"}, PlacementTextCase{1, 150, "1st of 150"},
        PlacementTextCase{22, 38, "22nd of 38"}, PlacementTextCase{13, std::nullopt, "13th"},
        PlacementTextCase{50, 50, "50th of 50"}, PlacementTextCase{3, kMostTeams, "3rd of 1000"},
        // Numbers of teams that no match has.
        PlacementTextCase{16, 15, "16th"}, PlacementTextCase{16, kMostTeams + 1, "16th"},
        PlacementTextCase{16, 1e300, "16th"}, PlacementTextCase{16, kInfinity, "16th"},
        PlacementTextCase{16, -kInfinity, "16th"}, PlacementTextCase{16, kNaN, "16th"},
        PlacementTextCase{16, -50, "16th"}, PlacementTextCase{16, 0, "16th"},
        PlacementTextCase{16, 50.5, "16th"},
        // No place: nothing to count the teams against.
        PlacementTextCase{std::nullopt, 50, "\u2013"}, PlacementTextCase{0, 50, "\u2013"},
        PlacementTextCase{kNaN, 50, "\u2013"}, PlacementTextCase{2.5, 50, "\u2013"}));

// The place is 7 throughout the loop, so 7 is the smallest count accepted and 6 is refused; 1000
// and 1001 mark the upper end in the same way.
TEST(TeamCountOf, IsAWholeNumberFromThePlaceToTheMostTeams) {
  ArchivedMatch match = warzone_match(100, 7);
  for (const auto& [count, expected] :
       std::vector<std::pair<double, std::optional<std::int64_t>>>{{7, 7},
                                                                   {50, 50},
                                                                   {1000, 1000},
                                                                   {6, std::nullopt},
                                                                   {1001, std::nullopt},
                                                                   {9.2e18, std::nullopt},
                                                                   {kNaN, std::nullopt},
                                                                   {-7, std::nullopt}}) {
    match.team_count = count;
    EXPECT_EQ(team_count_of(match), expected) << count;
  }
  // A missing count is a separate path from a refused one: it returns before any comparison.
  match.team_count.reset();
  EXPECT_EQ(team_count_of(match), std::nullopt);
  // Without a place, the count is still one of a match's.
  match.team_count = 50;
  // Taking away the place of 7 lowers the least accepted count to 1.
  match.placement.reset();
  EXPECT_EQ(team_count_of(match), 50);
}

// The two kinds exclude each other but do not cover everything: an empty or other mode type
// belongs to neither, and so does "WZ", as the comparison minds the case.
TEST(HistoryKinds, MultiplayerIsMpAndWarzoneIsWzOrWz2) {
  struct Case {
    const char* mode_type;
    bool multiplayer;
    bool warzone;
  };
  for (const Case& c : std::vector<Case>{{"mp", true, false},
                                         {"wz", false, true},
                                         {"wz2", false, true},
                                         {"", false, false},
                                         {"WZ", false, false},
                                         {"zm", false, false}}) {
    ArchivedMatch m;
    m.mode_type = c.mode_type;
    EXPECT_EQ(is_multiplayer(m), c.multiplayer) << c.mode_type;
    EXPECT_EQ(is_warzone(m), c.warzone) << c.mode_type;
  }
}

// Places of a set of matches and what the tally makes of them.
struct TallyCase {
  const char* name;
  std::vector<std::optional<double>> places;
  std::size_t placed, wins, top5, top10;
  // In the order of kPlacementBands; the counts of a case add up to its placed.
  std::array<std::size_t, kPlacementBands.size()> bands;
  // Nothing when placed is 0, which is not the same as 0.0, the rate of places known but none good
  // enough.
  std::optional<double> win_rate, top5_rate, top10_rate;
};

void PrintTo(const TallyCase& c, std::ostream* out) { *out << c.name; }

class WarzoneTallyCases : public ::testing::TestWithParam<TallyCase> {};

TEST_P(WarzoneTallyCases, CountsWinsAndTopPlacesOverTheMatchesWithAPlace) {
  const TallyCase& c = GetParam();
  WarzoneTally tally;
  for (std::size_t i = 0; i < c.places.size(); ++i) {
    // Counting the starts up from 1000 gives each match its own start and id.
    tally.add(warzone_match(static_cast<std::int64_t>(i) + 1000, c.places[i]));
  }
  EXPECT_EQ(tally.matches, c.places.size());
  EXPECT_EQ(tally.placed, c.placed);
  EXPECT_EQ(tally.wins, c.wins);
  EXPECT_EQ(tally.top5, c.top5);
  EXPECT_EQ(tally.top10, c.top10);
  EXPECT_EQ(tally.bands, c.bands);
  // Compared without a tolerance, which holds because an expected value such as 3.0 / 11 is the
  // same division of the same doubles that the tally does.
  EXPECT_EQ(tally.win_rate(), c.win_rate);
  EXPECT_EQ(tally.top5_rate(), c.top5_rate);
  EXPECT_EQ(tally.top10_rate(), c.top10_rate);
  // Kills and deaths count in every match, placed or not.
  EXPECT_EQ(tally.numbers.kills, 4.0 * static_cast<double>(c.places.size()));
}

// In the case of the band edges, places 1, 2 and 5 make a top 5 of three, and 6 and 10 raise the
// top 10 to five, all over 11 placed matches. In the mixed case only 1 and 7 of the eight values
// are places, so the win rate is 1/2 and the top-10 rate 2/2, though matches is 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarzoneTallyCases,
    ::testing::Values(
        TallyCase{"no matches", {}, 0, 0, 0, 0, {}, std::nullopt, std::nullopt, std::nullopt},
        TallyCase{"one win", {1}, 1, 1, 1, 1, {1, 0, 0, 0, 0, 0}, 1.0, 1.0, 1.0},
        TallyCase{"the edges of each band",
                  {1, 2, 5, 6, 10, 11, 20, 21, 50, 51, 150},
                  11,
                  1,
                  3,
                  5,
                  {1, 2, 2, 2, 2, 2},
                  1.0 / 11,
                  3.0 / 11,
                  5.0 / 11},
        TallyCase{"places no team ends at count as matches, not in the rates",
                  {1, 7, std::nullopt, 0, -3, 2.5, kNaN, kInfinity},
                  2,
                  1,
                  1,
                  2,
                  {1, 0, 1, 0, 0, 0},
                  0.5,
                  0.5,
                  1.0},
        TallyCase{"no place known at all",
                  {std::nullopt, 0, kNaN},
                  0,
                  0,
                  0,
                  0,
                  {},
                  std::nullopt,
                  std::nullopt,
                  std::nullopt},
        TallyCase{"a huge whole place is last",
                  {4, 1e15},
                  2,
                  0,
                  1,
                  1,
                  {0, 1, 0, 0, 0, 1},
                  0.0,
                  0.5,
                  0.5}));

// The starts are given out of order to show the sorting. The multiplayer match at 250 would fall
// in the middle of the list, and its 50 kills would stand out in a total that should be 5 times 4.
TEST(WarzoneFigures, TakeOnlyWarzoneMatchesAndGroupModesByName) {
  std::vector<ArchivedMatch> matches = {
      warzone_match(300, 1, "br_brquads"),
      warzone_match(100, 12, "br_brsolo"),
      warzone_match(200, 3, "br_89"),  // another identifier of BR Quads
      warzone_match(400, 1, "br_rebirth_rbrthtrios", "wz2"),
      warzone_match(500, 2, "br_brquads"),
  };
  // A multiplayer match with a placement and a win: no Warzone figure takes it.
  ArchivedMatch multiplayer = warzone_match(250, 1, "war", "mp");
  multiplayer.result = "win";
  multiplayer.kills = 50;
  matches.push_back(multiplayer);
  const WarzoneFigures figures = warzone_figures("p", matches);
  EXPECT_EQ(figures.player, "p");
  std::vector<std::int64_t> starts;
  for (const ArchivedMatch& match : figures.matches) starts.push_back(match.start_seconds);
  EXPECT_THAT(starts, ElementsAre(100, 200, 300, 400, 500));
  EXPECT_EQ(figures.total.matches, 5u);
  // The wins are the matches at 300 and 400; counting the multiplayer 1st place would make three.
  EXPECT_EQ(figures.total.wins, 2u);
  EXPECT_EQ(figures.total.numbers.kills, 20.0);
  // Ends the test on a wrong size, because the lines below index modes and would read past the end
  // of a shorter vector.
  ASSERT_EQ(figures.modes.size(), 3u);
  EXPECT_EQ(figures.modes[0].name, "BR Quads");
  EXPECT_EQ(figures.modes[0].tally.matches, 3u);
  EXPECT_EQ(figures.modes[0].tally.wins, 1u);
  // Places 1, 3 and 2, gathered from two identifiers, all lie within the top 5.
  EXPECT_EQ(figures.modes[0].tally.top5, 3u);
  // One match each: by name.
  EXPECT_EQ(figures.modes[1].name, "BR Solos");
  EXPECT_EQ(figures.modes[2].name, "Rebirth Resurgence Trios");
  EXPECT_EQ(figures.modes[2].tally.wins, 1u);
}

// The match has a valid 1st place, so its mode type alone keeps it out; a player with nothing left
// gets empty figures, not an error.
TEST(WarzoneFigures, OfMultiplayerMatchesOnlyAreEmpty) {
  ArchivedMatch multiplayer = warzone_match(250, 1, "war", "mp");
  const WarzoneFigures figures = warzone_figures("p", std::vector{multiplayer});
  EXPECT_TRUE(figures.matches.empty());
  EXPECT_EQ(figures.total.matches, 0u);
  EXPECT_TRUE(figures.modes.empty());
}

}  // namespace
}  // namespace velmora::tool
