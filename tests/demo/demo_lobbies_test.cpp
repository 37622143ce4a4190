/*
 * Checks the made-up lobbies against the entries they were built from, over the matches of the
 * whole demo rather than a few picked ones. demo_matches builds these once from the sample, and
 * the tests loop over them, make each lobby anew and compare its rows with the known entries.
 * Counts after or before the loops make sure that enough matches of a kind were seen, so that a
 * test cannot pass on an empty set. The last two tests use small inputs of their own for refused
 * entries and for the grouping by id.
 */
#include "tests/demo/demo_lobbies.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "tests/demo/demo_play.hpp"
#include "tests/demo/demo_sample.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/lobby_rows.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;
using velmora::demo::KnownPlayers;
using velmora::demo::made_up_lobby;

using velmora::demo::testing::sample_matches;
const std::string& kFriend = velmora::demo::testing::kDemoFriend;

// Every match the demo serves, with the entries of the histories that hold it.
const std::map<std::string, KnownPlayers>& demo_matches() {
  // Built on the first call and then shared by the tests, because making the whole play is the
  // costly part.
  static const std::map<std::string, KnownPlayers> matches = [] {
    static const velmora::demo::DemoPlay play =
        velmora::demo::made_up_play(sample_matches(), kFriend);
    static const json::array warzone = velmora::demo::warzone_matches(sample_matches(), "Kestrel");
    // The player's history is named first, so in a match both played, known.front() is the
    // player's entry and the friend's follows.
    return velmora::demo::matches_by_id({&play.player_matches, &play.friend_matches, &warzone});
  }();
  return matches;
}

// Throws when the member is missing, is not a number or does not fit, which fails the test instead
// of comparing a wrong value.
std::int64_t number(const json::value& value, const char* key) {
  return value.at(key).to_number<std::int64_t>();
}

const json::array& players_of(const json::value& answer) {
  return answer.at("data").at("allPlayers").as_array();
}

std::string team_of(const json::value& entry) {
  return std::string(entry.at("player").at("team").as_string());
}

bool is_warzone(const KnownPlayers& known) { return known.front().at("gameType") == "wz"; }

// The demo's multiplayer matches and Warzone matches: more than a few hundred.
constexpr std::size_t kFewestDemoMatches = 300;

// Expects playerCount rows, and on each team the same share of them: 12 players on 2 teams must
// make 6 and 6.
TEST(MadeUpLobby, EveryDemoMatchHasItsPlayerCountInEvenTeams) {
  std::size_t multiplayer = 0;
  std::size_t warzone = 0;
  for (const auto& [id, known] : demo_matches()) {
    const json::value answer = made_up_lobby(known);
    EXPECT_EQ(answer.at("status"), "success") << id;
    const json::array& players = players_of(answer);
    const std::int64_t teams = is_warzone(known) ? number(known.front(), "teamCount") : 2;
    ASSERT_EQ(static_cast<std::int64_t>(players.size()), number(known.front(), "playerCount"))
        << id;
    std::map<std::string, std::int64_t> team_sizes;
    for (const json::value& entry : players) {
      EXPECT_EQ(entry.at("matchID"), json::value(id));
      // A team is counted from its first row on, so the size of this map is the number of teams
      // that really have players.
      ++team_sizes[team_of(entry)];
    }
    EXPECT_EQ(static_cast<std::int64_t>(team_sizes.size()), teams) << id;
    for (const auto& [team, size] : team_sizes) {
      EXPECT_EQ(size, number(known.front(), "playerCount") / teams) << id << " " << team;
    }
    ++(is_warzone(known) ? warzone : multiplayer);
  }
  // Without these two checks the loop could pass with hardly any match of one kind.
  EXPECT_GT(multiplayer, 100u);
  EXPECT_EQ(warzone, velmora::demo::kWarzoneMatches);
}

// Finds each known player's row by account and compares the figures and the team with the
// history's entry.
TEST(MadeUpLobby, KnownPlayersKeepTheirTeamAndFigures) {
  std::size_t shared = 0;
  for (const auto& [id, known] : demo_matches()) {
    const json::value answer = made_up_lobby(known);
    std::set<std::string> teams;
    for (const json::object& entry : known) {
      const json::value* row = nullptr;
      for (const json::value& player : players_of(answer)) {
        if (player.at("player").at("uno") == entry.at("player").at("uno")) row = &player;
      }
      // The row is dereferenced below, so a missing one must end the test here.
      ASSERT_NE(row, nullptr) << id << " " << entry.at("player").at("username");
      EXPECT_EQ(row->at("playerStats"), entry.at("playerStats")) << id;
      EXPECT_EQ(team_of(*row), team_of(entry)) << id;
      teams.insert(team_of(*row));
    }
    // The player and the friend played it together: one team.
    EXPECT_EQ(teams.size(), 1u) << id;
    if (known.size() > 1) ++shared;
  }
  // Makes sure the one-team check also met matches with two known players, as it says nothing
  // about a single one.
  EXPECT_GT(shared, 10u);
}

// A set's insert reports false for a value it already holds, so the first repeated name or account
// in a lobby fails.
TEST(MadeUpLobby, NoAccountOrNameTwiceInALobby) {
  ASSERT_GT(demo_matches().size(), kFewestDemoMatches);
  for (const auto& [id, known] : demo_matches()) {
    const json::value answer = made_up_lobby(known);
    std::set<std::string> accounts;
    std::set<std::string> names;
    for (const json::value& entry : players_of(answer)) {
      EXPECT_TRUE(accounts.insert(std::string(entry.at("player").at("uno").as_string())).second)
          << id;
      EXPECT_TRUE(names.insert(std::string(entry.at("player").at("username").as_string())).second)
          << id;
    }
  }
}

// Three checks together prove the places: a squad has a single place, no two squads share one, and
// as many places as squads lie between 1 and teamCount. For 3 squads that leaves just 1, 2 and 3.
TEST(MadeUpLobby, WarzoneSquadsEndAtEveryPlaceOnce) {
  std::size_t warzone = 0;
  for (const auto& [id, known] : demo_matches()) {
    if (!is_warzone(known)) continue;
    ++warzone;
    const json::value answer = made_up_lobby(known);
    std::map<std::string, std::set<std::int64_t>> places_of_squad;
    for (const json::value& entry : players_of(answer)) {
      places_of_squad[team_of(entry)].insert(number(entry.at("playerStats"), "teamPlacement"));
    }
    std::set<std::int64_t> places;
    for (const auto& [squad, squad_places] : places_of_squad) {
      ASSERT_EQ(squad_places.size(), 1u) << id << " " << squad;
      EXPECT_TRUE(places.insert(*squad_places.begin()).second) << id << " " << squad;
    }
    EXPECT_EQ(static_cast<std::int64_t>(places.size()), number(known.front(), "teamCount"));
    EXPECT_EQ(*places.begin(), 1) << id;
    EXPECT_EQ(*places.rbegin(), number(known.front(), "teamCount")) << id;
  }
  EXPECT_EQ(warzone, velmora::demo::kWarzoneMatches);
}

// Covers known and made-up rows alike, so it also shows that the known entries' own results agree
// with the winning team.
TEST(MadeUpLobby, MultiplayerResultsFollowTheWinningTeam) {
  ASSERT_GT(demo_matches().size(), kFewestDemoMatches);
  for (const auto& [id, known] : demo_matches()) {
    if (is_warzone(known)) continue;
    const json::value answer = made_up_lobby(known);
    for (const json::value& entry : players_of(answer)) {
      const bool won = entry.at("player").at("team") == known.front().at("winningTeam");
      EXPECT_EQ(entry.at("result"), won ? "win" : "loss") << id;
      EXPECT_GE(number(entry.at("playerStats"), "kills"), 0) << id;
      EXPECT_GE(number(entry.at("playerStats"), "deaths"), 0) << id;
    }
  }
}

TEST(MadeUpLobby, TheArchiveKeepsEveryPlayer) {
  ASSERT_GT(demo_matches().size(), kFewestDemoMatches);
  for (const auto& [id, known] : demo_matches()) {
    // The answer is either a Lobby or a string. The string is read only if the assertion fails;
    // std::get would throw on the other alternative.
    const auto lobby = velmora::tool::lobby_of_answer(made_up_lobby(known), id);
    ASSERT_TRUE(std::holds_alternative<velmora::tool::Lobby>(lobby))
        << id << ": " << std::get<std::string>(lobby);
    EXPECT_EQ(static_cast<std::int64_t>(std::get<velmora::tool::Lobby>(lobby).players.size()),
              number(known.front(), "playerCount"));
  }
}

// Counts in how many multiplayer lobbies each account appears. Warzone is left out because its
// open seats go to strangers, who would swell the accounts met once.
TEST(MadeUpLobby, SomeMadeUpPlayersComeBackAndMostAreMetOnce) {
  std::map<std::string, int> lobbies_of_account;
  for (const auto& [id, known] : demo_matches()) {
    if (is_warzone(known)) continue;
    const json::value answer = made_up_lobby(known);
    for (const json::value& entry : players_of(answer)) {
      ++lobbies_of_account[std::string(entry.at("player").at("uno").as_string())];
    }
  }
  std::size_t regulars = 0;
  std::size_t once = 0;
  for (const auto& [account, count] : lobbies_of_account) {
    // The known players pass this mark as well if they have five matches, so not all accounts
    // counted here are made up; the minimum of 10 leaves room for them.
    if (count >= 5) ++regulars;
    if (count == 1) ++once;
  }
  EXPECT_GE(regulars, 10u);
  EXPECT_GT(once, regulars);
}

// Builds the first lobby twice and expects equal answers. For two matches it compares just the
// last row's "player", since the whole rows would differ by their match id anyway.
TEST(MadeUpLobby, TheSameMatchGivesTheSameLobbyAndOthersDiffer) {
  const auto& matches = demo_matches();
  ASSERT_GE(matches.size(), 2u);
  const KnownPlayers& first = matches.begin()->second;
  const KnownPlayers& second = std::next(matches.begin())->second;
  EXPECT_EQ(made_up_lobby(first), made_up_lobby(first));
  EXPECT_NE(players_of(made_up_lobby(first)).back().at("player"),
            players_of(made_up_lobby(second)).back().at("player"));
}

// Tries an empty list, an entry without figures and one without an id. The two entries are copies,
// so the sample stays as it is for the other tests.
TEST(MadeUpLobby, RejectsAMatchWithoutItsMembers) {
  json::object without_stats = sample_matches().at(0).as_object();
  without_stats.erase("playerStats");
  json::object without_id = sample_matches().at(0).as_object();
  without_id.erase("matchID");
  for (const KnownPlayers& known : std::vector<KnownPlayers>{{}, {without_stats}, {without_id}}) {
    EXPECT_THROW(made_up_lobby(known), std::invalid_argument);
  }
}

// Match "2" is in both histories: its entries must stand in the order the histories were passed, n
// = 2 before n = 3.
TEST(MatchesById, GroupsEachHistorysEntryOfAMatch) {
  const json::array one{json::object{{"matchID", "1"}, {"n", 1}},
                        json::object{{"matchID", "2"}, {"n", 2}}};
  const json::array two{json::object{{"matchID", "2"}, {"n", 3}}};
  const std::map<std::string, KnownPlayers> grouped = velmora::demo::matches_by_id({&one, &two});
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped.at("1").size(), 1u);
  ASSERT_EQ(grouped.at("2").size(), 2u);
  EXPECT_EQ(grouped.at("2")[0].at("n"), 2);
  EXPECT_EQ(grouped.at("2")[1].at("n"), 3);
}

}  // namespace
