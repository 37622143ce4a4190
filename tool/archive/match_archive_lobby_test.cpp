// The archive's lobbies: one per match of a history whoever's history holds
// it, replaced by a later answer, kept as missing with the reason, and the
// matches that still lack one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/archive_back_ends.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sql_value.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using velmora::tool::ArchiveStore;

using velmora::testing::made_up_history;
using velmora::testing::sql_value;
using velmora::testing::TempDir;

// A whole-match answer of match `id` listing players named `names` on team "allies".
boost::json::value lobby_answer(const std::string& id, const std::vector<std::string>& names) {
  std::string players;
  for (std::size_t i = 0; i < names.size(); ++i) {
    players += (i == 0 ? "" : ",") + std::string(R"({"matchID":")") + id +
               R"(","player":{"team":"allies","username":")" + names[i] + R"(","uno":")" +
               std::to_string(100 + i) + R"("},"playerStats":{"kills":)" + std::to_string(i) + "}}";
  }
  return velmora::parse_json(R"({"status":"success","data":{"allPlayers":[)" + players + "]}}");
}

std::vector<std::string> names_of(const std::vector<LobbyPlayer>& players) {
  std::vector<std::string> names;
  for (const LobbyPlayer& player : players) names.push_back(player.username);
  return names;
}

class ArchiveLobbies : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "history.sqlite"; }
  TempDir dir_;
  const HistoryKind warzone_{"mw", "wz"};
};

// The same tests on the SQLite file and on a PostgreSQL database.
class ArchiveLobbiesOnBoth : public velmora::testing::ArchiveBackEndTest<> {
 protected:
  const HistoryKind warzone_{"mw", "wz"};
};
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveLobbiesOnBoth, velmora::testing::both_back_ends(),
                         velmora::testing::back_end_test_name);

TEST_F(ArchiveLobbies, ALobbyIsKeptOncePerMatchOfAHistoryAndALaterAnswerReplacesIt) {
  MatchArchive archive(file());
  EXPECT_EQ(archive.add_lobby({}, "7", 1000, lobby_answer("7", {"Kestrel", "Rook", "Wren"})),
            std::nullopt);
  // The Warzone match of the same id has a lobby of its own.
  archive.add_lobby(warzone_, "7", 1000, lobby_answer("7", {"Osprey"}));
  EXPECT_EQ(names_of(archive.lobby_players({}, "7")),
            (std::vector<std::string>{"Kestrel", "Rook", "Wren"}));
  EXPECT_EQ(names_of(archive.lobby_players(warzone_, "7")), std::vector<std::string>{"Osprey"});
  EXPECT_EQ(archive.lobby_players({}, "7")[2].kills, 2.0);
  EXPECT_EQ(archive.lobby_players({}, "7")[1].account_id, "101");
  archive.add_lobby({}, "7", 2000, lobby_answer("7", {"Kestrel", "Rook"}));
  EXPECT_EQ(names_of(archive.lobby_players({}, "7")),
            (std::vector<std::string>{"Kestrel", "Rook"}));
  EXPECT_EQ(archive.lobby_count(), 2);
  EXPECT_TRUE(archive.has_lobby(warzone_, "7"));
  EXPECT_FALSE(archive.has_lobby(warzone_, "8"));
  EXPECT_EQ(sql_value(file(), "SELECT count(*) FROM lobby_players"), "3");
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
}

TEST_P(ArchiveLobbiesOnBoth, AnAnswerWithoutALobbyIsKeptAsMissingAndNeverReplacesAKeptOne) {
  ArchiveStore& archive = open_archive();
  const auto refused =
      velmora::parse_json(R"({"status":"error","data":{"message":"Not permitted: not found"}})");
  EXPECT_EQ(archive.add_lobby({}, "8", 1000, refused),
            "the API answered with an error (Not permitted: not found)");
  EXPECT_EQ(archive.missing_lobby({}, "8"),
            "the API answered with an error (Not permitted: not found)");
  EXPECT_TRUE(archive.lobby_players({}, "8").empty());
  EXPECT_FALSE(archive.has_lobby({}, "8"));
  // A later lobby takes the place of the missing one.
  archive.add_lobby({}, "8", 2000, lobby_answer("8", {"Kestrel"}));
  EXPECT_EQ(archive.missing_lobby({}, "8"), std::nullopt);
  // A failed request or an answer of another match leaves the kept lobby as it was.
  archive.add_missing_lobby({}, "8", 3000, "the connection was reset");
  EXPECT_EQ(archive.add_lobby({}, "8", 3000, lobby_answer("9", {"Mallory"})),
            "the answer is of another match");
  EXPECT_EQ(names_of(archive.lobby_players({}, "8")), std::vector<std::string>{"Kestrel"});
  EXPECT_EQ(archive.missing_lobby({}, "8"), std::nullopt);
  EXPECT_TRUE(archive.lobby_players({}, "9").empty());
}

TEST_P(ArchiveLobbiesOnBoth, TheMatchesWithoutALobbyAreListedNewestFirst) {
  ArchiveStore& archive = open_archive();
  archive.merge("Kestrel#4820175", made_up_history(1, 6, "Kestrel", "77"));
  archive.merge("Kestrel#4820175", made_up_history(1, 2, "Kestrel", "77"), warzone_);
  archive.add_lobby({}, "5", 1000, lobby_answer("5", {"Kestrel"}));
  archive.add_missing_lobby({}, "4", 1000, "refused");
  EXPECT_EQ(archive.matches_without_lobby("Kestrel#4820175", {}, 10),
            (std::vector<std::string>{"6", "4", "3", "2", "1"}));
  EXPECT_EQ(archive.matches_without_lobby("Kestrel#4820175", {}, 2),
            (std::vector<std::string>{"6", "4"}));
  EXPECT_EQ(archive.matches_without_lobby("Kestrel#4820175", warzone_, 10),
            (std::vector<std::string>{"2", "1"}));
  EXPECT_TRUE(archive.matches_without_lobby("Nobody", {}, 10).empty());
}

// What for_each_lobby visits, one line per lobby: "title/mode_type/id: names".
std::vector<std::string> visited_lobbies(const ArchiveStore& archive, std::string_view player) {
  std::vector<std::string> lines;
  archive.for_each_lobby(player, [&](const HistoryKind& kind, const std::string& match_id,
                                     const std::vector<LobbyPlayer>& players) {
    std::string line = kind.title + "/" + kind.mode_type + "/" + match_id + ":";
    for (const std::string& name : names_of(players)) line += " " + name;
    lines.push_back(line);
  });
  return lines;
}

TEST_P(ArchiveLobbiesOnBoth, ThePlayersLobbiesAreReadInOneGoNewestMatchFirst) {
  ArchiveStore& archive = open_archive();
  archive.merge("Kestrel#4820175", made_up_history(1, 4, "Kestrel", "77"));
  archive.merge("Kestrel#4820175", made_up_history(3, 3, "Kestrel", "77"), warzone_);
  archive.merge("Rook#7730541", made_up_history(2, 2, "Rook", "78"));
  archive.add_lobby({}, "2", 1000, lobby_answer("2", {"Kestrel", "Rook"}));
  archive.add_lobby({}, "4", 1000, lobby_answer("4", {"Wren", "Kestrel", "Osprey"}));
  archive.add_lobby(warzone_, "3", 1000, lobby_answer("3", {"Kestrel", "Mallory"}));
  // A lobby of no match of Kestrel's, and one kept as missing, are not visited.
  archive.add_lobby({}, "9", 1000, lobby_answer("9", {"Stranger"}));
  archive.add_missing_lobby({}, "1", 1000, "refused");
  // The Warzone match 3 and the multiplayer match 3 end at the same time: by kind then.
  EXPECT_EQ(visited_lobbies(archive, "Kestrel#4820175"),
            (std::vector<std::string>{"mw/mp/4: Wren Kestrel Osprey", "mw/wz/3: Kestrel Mallory",
                                      "mw/mp/2: Kestrel Rook"}));
  EXPECT_EQ(visited_lobbies(archive, "Rook#7730541"),
            std::vector<std::string>{"mw/mp/2: Kestrel Rook"});
  EXPECT_TRUE(visited_lobbies(archive, "Nobody").empty());
  // The players as lobby_players reads them, numbers and accounts too.
  std::vector<std::pair<std::string, std::vector<LobbyPlayer>>> read;
  archive.for_each_lobby("Kestrel#4820175", [&](const HistoryKind& kind, const std::string& id,
                                                const std::vector<LobbyPlayer>& players) {
    read.emplace_back(kind.mode_type + id, players);
  });
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].second, archive.lobby_players({}, "4"));
  EXPECT_EQ(read[1].second, archive.lobby_players(warzone_, "3"));
  EXPECT_EQ(read[2].second, archive.lobby_players({}, "2"));
}

}  // namespace
}  // namespace velmora::tool
