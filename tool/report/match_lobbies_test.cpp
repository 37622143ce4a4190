/*
 * Checks how a lobby is read from one player's side and which matches keep their scoreboard. The
 * lobby tests share the fixed rows of kLobby and expect results by row index, so a change to its
 * rows or their order touches several tests. The listing test builds its own matches, once with
 * mixed starts of two kinds and once with more matches than the multiplayer limit.
 */
#include "tool/report/match_lobbies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tool/report/page.hpp"

namespace velmora::tool {
namespace {

// Kills come before score, and both are optional doubles, so swapping them in a call would still
// compile.
LobbyPlayer row(std::string team, std::string name, std::optional<std::string> account,
                std::optional<double> kills, std::optional<double> score) {
  LobbyPlayer player;
  player.team = std::move(team);
  player.username = std::move(name);
  player.account_id = std::move(account);
  player.kills = kills;
  player.score = score;
  return player;
}

// Rows 1 and 2 share the name before the '#', but row 2 alone has an account, which tells the
// account search from the name search. Row 3 lacks kills, and row 4 lacks team, account and score.
const std::vector<LobbyPlayer> kLobby = {
    row("axis", "Stranger", "900", 30, 4000),
    row("allies", "kestrel", std::nullopt, 12, 2500),
    row("allies", "Kestrel#4820175", "77", 10, 3000),
    row("allies", "Wren#1100001", "8001", std::nullopt, 1000),
    row("", "Drifter", std::nullopt, 40, std::nullopt),
    row("axis", "Osprey", std::nullopt, 5, 500),
};

struct OwnRowCase {
  const char* name;
  LobbyIdentity who;
  std::optional<std::size_t> row;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const OwnRowCase& c, std::ostream* out) { *out << c.name; }

class OwnRow : public ::testing::TestWithParam<OwnRowCase> {};

TEST_P(OwnRow, IsFoundByAccountElseByNameInAnyCase) {
  EXPECT_EQ(own_row(kLobby, GetParam().who), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnRow,
    ::testing::Values(
        // The account wins over a name that comes first.
        OwnRowCase{"account", {"77", {"Kestrel#4820175"}}, 2},
        // Without an account in the lobby: the first row of one of the names, "#number" aside.
        OwnRowCase{"name", {"12345", {"KESTREL#4820175"}}, 1},
        OwnRowCase{"no_account", {std::nullopt, {"osprey"}}, 5},
        OwnRowCase{"nobody", {std::nullopt, {"Mallory#1"}}, std::nullopt},
        // An empty name names nobody, not a row without a name.
        OwnRowCase{"empty_name", {std::nullopt, {"#42"}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchLobby, PlacesTheOwnRowAndAddsUpTheTeamsWithoutTheRowsOfNoTeam) {
  // With no names given, the account "77" alone can lead to row 2.
  const MatchLobby lobby = match_lobby(kLobby, {"77", {}}, true);
  EXPECT_EQ(lobby.size, 6u);
  // Score: only the stranger's 4000 is above 3000. Kills: 30, 12 and 40 are above 10.
  EXPECT_EQ(lobby.score_place, 2u);
  EXPECT_EQ(lobby.kills_place, 4u);
  // The allies' kills are 12 + 10, with nothing for the row that has none. The others' are 30 + 5:
  // the 40 of the row without a team belongs to neither side.
  EXPECT_EQ(lobby.team_kills, 22.0);
  EXPECT_EQ(lobby.other_kills, 35.0);
  EXPECT_EQ(lobby.team_score, 6500.0);
  EXPECT_EQ(lobby.other_score, 4500.0);
  ASSERT_EQ(lobby.teammates.size(), 2u);
  // Row 1 has the own row's name but is still a teammate, since the own row is left out by index
  // and not by name.
  EXPECT_EQ(lobby.teammates[0].key, "name:kestrel");
  EXPECT_EQ(lobby.teammates[1].key, "account:8001");
  EXPECT_EQ(lobby.teammates[1].name, "Wren#1100001");
  EXPECT_EQ(lobby.own, 2u);
  EXPECT_EQ(lobby.players, kLobby);
}

TEST(MatchLobby, KeepsThePlayersOnlyWhenAsked) {
  const MatchLobby lobby = match_lobby(kLobby, {"77", {}}, false);
  EXPECT_TRUE(lobby.players.empty());
  EXPECT_EQ(lobby.own, std::nullopt);
  // The places are worked out whether or not the rows are kept.
  EXPECT_EQ(lobby.score_place, 2u);
}

TEST(MatchLobby, AnOwnRowWithoutTeamOrNumbersGivesNoPlaceAndNoTeams) {
  // Drifter has no team and no score.
  const MatchLobby lobby = match_lobby(kLobby, {std::nullopt, {"Drifter"}}, true);
  EXPECT_EQ(lobby.own, 4u);
  EXPECT_EQ(lobby.score_place, std::nullopt);
  // 40 kills are the most in the lobby, and a place needs no team.
  EXPECT_EQ(lobby.kills_place, 1u);
  EXPECT_EQ(lobby.team_kills, std::nullopt);
  EXPECT_TRUE(lobby.teammates.empty());
  // Not in the lobby at all.
  const MatchLobby absent = match_lobby(kLobby, {std::nullopt, {"Mallory"}}, true);
  EXPECT_EQ(absent.own, std::nullopt);
  EXPECT_EQ(absent.kills_place, std::nullopt);
  EXPECT_EQ(absent.size, 6u);
}

TEST(ListedMatches, AreTheLastOfEachKindByStart) {
  std::vector<ArchivedMatch> matches;
  for (int i = 0; i < 60; ++i) {
    ArchivedMatch match;
    match.match_id = std::to_string(i);
    // 7919 and 60 share no factor, so the 60 starts are all different, from 1000 to 1059. Odd `i`
    // gives an odd start, so the Warzone matches hold 1001, 1003 and so on to 1059.
    match.start_seconds = 1000 + (i * 7919) % 60;  // a shuffled order
    match.mode_type = i % 2 == 0 ? "mp" : "wz";
    matches.push_back(match);
  }
  const std::set<LobbyKey> listed = listed_matches(matches);
  // 30 of each kind: every multiplayer match and the last Warzone ones.
  EXPECT_EQ(listed.size(), 30 + kWarzoneScoreboards);
  for (const ArchivedMatch& match : matches) {
    // With a limit of 10 the bound is 1060 - 20 = 1040, which leaves the odd starts 1041 to 1059:
    // ten matches.
    const bool last_warzone =
        match.start_seconds >= 1060 - 2 * static_cast<int>(kWarzoneScoreboards);
    EXPECT_EQ(listed.contains(lobby_key(match)), match.mode_type == "mp" || last_warzone)
        << match.match_id;
  }
  matches.resize(0);
  for (int i = 0; i < 70; ++i) {
    ArchivedMatch match;
    match.match_id = std::to_string(i);
    // Starts fall as `i` grows, so match "0" is the newest and the listed ids run from 0 to
    // kRecentMatches - 1. Title and mode type stay at their defaults, which the keys below spell
    // out.
    match.start_seconds = 5000 - i;
    matches.push_back(match);
  }
  const std::set<LobbyKey> last = listed_matches(matches);
  EXPECT_EQ(last.size(), kRecentMatches);
  EXPECT_TRUE(last.contains(LobbyKey{"mw", "mp", "0"}));
  EXPECT_TRUE(last.contains(LobbyKey{"mw", "mp", std::to_string(kRecentMatches - 1)}));
  EXPECT_FALSE(last.contains(LobbyKey{"mw", "mp", std::to_string(kRecentMatches)}));
}

}  // namespace
}  // namespace velmora::tool
