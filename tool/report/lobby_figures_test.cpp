/*
 * Checks the squad mates and the lobby standing against figures worked out a second way or by
 * hand. The large squad test takes made-up matches, lets squad_mates read their lobbies, and
 * compares the outcome with a direct reading of the same lobbies' rows. The small tests build a
 * few lobbies by hand to pin down spelling, ties, the limit and which matches enter which mean.
 */
#include "tool/report/lobby_figures.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/made_up_lobbies.hpp"
#include "tests/support/made_up_matches.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {
namespace {

using velmora::testing::kLastStart;
using velmora::testing::kLobbyFriends;

// Kestrel's made-up `matches`, each with a made-up lobby, as the report reads them.
MatchLobbies lobbies_of(const std::vector<ArchivedMatch>& matches) {
  // The index i shapes the made-up lobby, so friends_on_the_team has to pass the same index for
  // the same match, or the two would read different rows.
  MatchLobbies lobbies;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    lobbies.emplace(lobby_key(matches[i]),
                    match_lobby(velmora::testing::made_up_lobby(matches[i], i),
                                {std::nullopt, {"Kestrel#4820175"}}, false));
  }
  return lobbies;
}

// For each friend of the roster: the Kestrel matches (indices) whose made-up lobby has the friend
// on Kestrel's team, found by reading the lobbies' rows.
std::map<std::string, std::vector<std::size_t>> friends_on_the_team(
    const std::vector<ArchivedMatch>& matches) {
  std::map<std::string, std::vector<std::size_t>> seen;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const std::vector<LobbyPlayer> lobby = velmora::testing::made_up_lobby(matches[i], i);
    // The team is found in a pass of its own because a friend's row may come before Kestrel's.
    std::string own_team;
    for (const LobbyPlayer& player : lobby) {
      if (player.username == "Kestrel#4820175") own_team = player.team;
    }
    for (const LobbyPlayer& player : lobby) {
      for (const auto& chosen : kLobbyFriends) {
        if (player.username == chosen.name && player.team == own_team) {
          seen[chosen.name].push_back(i);
        }
      }
    }
  }
  return seen;
}

// Holds the mates of `matches` in one kind of tally against the expectation: the same matches
// together, falling counts, and the same tallies with and without each friend.
template <typename TallyOf>
void expect_squad(const std::vector<ArchivedMatch>& matches) {
  const std::map<std::string, std::vector<std::size_t>> expected = friends_on_the_team(matches);
  const std::vector<SquadMate<TallyOf>> mates =
      squad_mates<TallyOf>(matches, lobbies_of(matches), kSquadRows);
  // Every friend of the roster first, then strangers of one match each up to the limit.
  ASSERT_EQ(mates.size(), kSquadRows);
  // A friend who is never on the team has no entry, so this also shows that the made-up matches
  // bring in the whole roster.
  ASSERT_EQ(expected.size(), std::size(kLobbyFriends));
  // This index is in bounds only while the roster has fewer friends than kSquadRows.
  EXPECT_EQ(mates[expected.size()].together, 1u);
  for (std::size_t m = 0; m < expected.size(); ++m) {
    SCOPED_TRACE(mates[m].name);
    const auto found = expected.find(mates[m].name);
    ASSERT_NE(found, expected.end());
    EXPECT_EQ(mates[m].together, found->second.size());
    // Only the counts are compared here; the order of ties is left to the hand-made test below.
    if (m > 0) {
      EXPECT_LE(mates[m].together, mates[m - 1].together);
    }
    TallyOf with, without;
    std::size_t next = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      // The indices were gathered in rising order, so one cursor is enough: it moves on only when
      // match i is the next one together.
      const bool together = next < found->second.size() && found->second[next] == i;
      next += together;
      (together ? with : without).add(matches[i]);
    }
    EXPECT_EQ(mates[m].with.matches, with.matches);
    EXPECT_EQ(mates[m].without.matches, without.matches);
    EXPECT_EQ(mates[m].with.win_rate(), with.win_rate());
    EXPECT_EQ(mates[m].without.win_rate(), without.win_rate());
  }
}

// Runs the same check for both tallies, on the matches as the figures hold them, since those are
// what the report passes on.
TEST(SquadMates, AreTheFriendsOnTheTeamWithTheirMatchesTogetherAndApart) {
  const PlayerFigures multiplayer = player_figures(
      "Kestrel#4820175", velmora::testing::made_up_matches("Kestrel#4820175", 80, kLastStart, 1));
  expect_squad<Tally>(multiplayer.matches);
  const WarzoneFigures warzone =
      warzone_figures("Kestrel#4820175",
                      velmora::testing::made_up_warzone_rows("Kestrel#4820175", 40, kLastStart, 2));
  expect_squad<WarzoneTally>(warzone.matches);
}

// Gull's key covers matches 0 and 1, a win and a loss, hence 0.5 together and 0.0 for the lost
// match 2 apart. Account 1 covers matches 0 and 2 under two names. Account 2 shares the name
// "Rook" but has one match, so it is a third mate and falls to the limit of 2.
TEST(SquadMates, ANameWithoutAccountIsOneMateInAnyCaseAndTheLimitHolds) {
  std::vector<ArchivedMatch> matches(3);
  MatchLobbies lobbies;
  const std::vector<std::vector<Teammate>> teams = {{{"name:gull", "Gull"}, {"account:1", "Rook"}},
                                                    {{"name:gull", "GULL"}, {"account:2", "Rook"}},
                                                    {{"account:1", "Rook#2"}}};
  for (std::size_t i = 0; i < matches.size(); ++i) {
    matches[i].match_id = std::to_string(i);
    matches[i].result = i == 0 ? "win" : "loss";
    MatchLobby lobby;
    lobby.teammates = teams[i];
    lobbies.emplace(lobby_key(matches[i]), lobby);
  }
  const std::vector<SquadMate<Tally>> mates = squad_mates<Tally>(matches, lobbies, 2);
  ASSERT_EQ(mates.size(), 2u);
  // Ties by name: "GULL" (its latest spelling) before "Rook#2"; account 2 is left out.
  EXPECT_EQ(mates[0].name, "GULL");
  EXPECT_EQ(mates[0].together, 2u);
  EXPECT_EQ(mates[0].with.win_rate(), 0.5);
  EXPECT_EQ(mates[0].without.win_rate(), 0.0);
  EXPECT_EQ(mates[1].name, "Rook#2");
  EXPECT_EQ(mates[1].together, 2u);
}

// Each mean has its own divisor: score places (1 + 4) / 2 = 2.5, kills places 3 / 1 = 3, players
// (12 + 6) / 2 = 9. The lobby of 150 raises with_lobby only, and the third has no team figures, so
// the team means rest on the first alone.
TEST(LobbyStanding, MeansThePlacesAndTheTeamsOfTheMatchesWithALobby) {
  std::vector<ArchivedMatch> matches(3);
  MatchLobbies lobbies;
  for (std::size_t i = 0; i < matches.size(); ++i) matches[i].match_id = std::to_string(i);
  MatchLobby first;
  first.size = 12;
  first.score_place = 1;
  first.kills_place = 3;
  first.team_kills = 40;
  first.other_kills = 30;
  first.team_score = 5000;
  first.other_score = 4000;
  MatchLobby second;  // the player's row was not found
  second.size = 150;
  MatchLobby third;
  third.size = 6;
  third.score_place = 4;
  lobbies.emplace(lobby_key(matches[0]), first);
  lobbies.emplace(lobby_key(matches[1]), second);
  lobbies.emplace(lobby_key(matches[2]), third);
  const LobbyStanding standing = lobby_standing(matches, lobbies);
  EXPECT_EQ(standing.with_lobby, 3u);
  EXPECT_EQ(standing.found, 2u);
  EXPECT_EQ(standing.mean_score_place(), 2.5);
  EXPECT_EQ(standing.mean_kills_place(), 3.0);
  EXPECT_EQ(standing.mean_players(), 9.0);
  EXPECT_EQ(standing.with_teams, 1u);
  EXPECT_EQ(standing.team_kills_per_match(), 40.0);
  EXPECT_EQ(standing.other_score_per_match(), 4000.0);
  // With no matches there is nothing to divide by, so the mean is none, not zero.
  EXPECT_EQ(lobby_standing({}, lobbies).mean_score_place(), std::nullopt);
}

}  // namespace
}  // namespace velmora::tool
