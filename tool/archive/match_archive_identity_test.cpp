// The archive's player identity (one key per account, every spelling an
// alias), its gaps between fetches, lifetime snapshots, the migration that
// joins one account's keys, reading without writing, and a file that alone
// holds every committed match.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sql_value.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::made_up_history;
using velmora::testing::made_up_match_end;
using velmora::testing::TempDir;

constexpr const char* kAccount = "8120437562197310448";

std::int64_t end_ms(std::int64_t id) { return made_up_match_end(id) * 1000; }

json::value kestrel(std::int64_t first, std::int64_t last, const std::string& account = kAccount) {
  return made_up_history(first, last, "Kestrel", account);
}

using velmora::testing::sql_value;

class ArchiveIdentity : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "history.sqlite"; }
  TempDir dir_;
};

TEST_F(ArchiveIdentity, EverySpellingOfOneAccountFindsOnePlayer) {
  MatchArchive archive(file());
  const MergeCounts first =
      archive.merge(PlayerSighting{"kestrel#4820175", "Kestrel#4820175"}, kestrel(1, 20));
  EXPECT_EQ(first.player, "Kestrel#4820175");
  // Another run typed the name without its number and in other letters, and
  // its statistics failed: the account still names the player.
  const MergeCounts second =
      archive.merge(PlayerSighting{"KESTREL", std::nullopt}, kestrel(11, 30));
  EXPECT_EQ(second.player, "Kestrel#4820175");
  EXPECT_EQ(second.added, 10u);
  EXPECT_EQ(second.updated, 10u);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.count(), 30);
  EXPECT_EQ(archive.account_id("Kestrel#4820175"), kAccount);
  // One alias per spelling in any letter case.
  EXPECT_EQ(archive.aliases("Kestrel#4820175"),
            (std::vector<std::string>{"Kestrel", "Kestrel#4820175"}));
  for (const char* name : {"kestrel", "KESTREL#4820175", "Kestrel"}) {
    EXPECT_EQ(archive.find_player(name), "Kestrel#4820175") << name;
  }
  // Later requests use the API's spelling: this run had none.
  EXPECT_EQ(archive.request_name("Kestrel#4820175"), "KESTREL");
}

TEST_F(ArchiveIdentity, TheNumberTheKeyLackedIsAddedAndTheRowsFollow) {
  MatchArchive archive(file());
  EXPECT_EQ(archive.merge(PlayerSighting{"Kestrel", std::nullopt}, kestrel(1, 5)).player,
            "Kestrel");
  archive.add_snapshot("Kestrel", 100, velmora::parse_json(R"({"status":"success","data":{}})"));
  EXPECT_EQ(archive.merge(PlayerSighting{"kestrel#4820175", std::nullopt}, kestrel(5, 6)).player,
            "kestrel#4820175");
  EXPECT_EQ(archive.players(), std::vector<std::string>{"kestrel#4820175"});
  EXPECT_EQ(archive.count("kestrel#4820175"), 6);
  EXPECT_EQ(archive.snapshots("kestrel#4820175").size(), 1u);
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
}

TEST_F(ArchiveIdentity, TwoAccountsOfOneNameStayApart) {
  MatchArchive archive(file());
  const MergeCounts one =
      archive.merge(PlayerSighting{"Kestrel", std::nullopt}, kestrel(1, 3, "1"));
  const MergeCounts two =
      archive.merge(PlayerSighting{"Kestrel", std::nullopt}, kestrel(1, 3, "2"));
  EXPECT_EQ(one.player, "Kestrel");
  EXPECT_NE(two.player, one.player);
  EXPECT_EQ(archive.count(one.player), 3);
  EXPECT_EQ(archive.count(two.player), 3);
  EXPECT_EQ(archive.account_id(two.player), "2");
}

TEST_F(ArchiveIdentity, MatchesWithoutAnAccountKeepTheNameRule) {
  MatchArchive archive(file());
  archive.merge("kestrel#4820175", kestrel(1, 2, ""));
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(2, 3, "")).player, "Kestrel#4820175");
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.account_id("Kestrel#4820175"), std::nullopt);
}

TEST_F(ArchiveIdentity, APageThatDoesNotReachTheNewestMatchLeavesAGap) {
  MatchArchive archive(file());
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(1, 20)).gap, std::nullopt);
  const MergeCounts later = archive.merge("Kestrel#4820175", kestrel(66, 85));
  const HistoryGap gap{end_ms(20), end_ms(66)};
  EXPECT_EQ(later.gap, gap);
  EXPECT_EQ(archive.gaps("Kestrel#4820175"), std::vector<HistoryGap>{gap});
  // A page within the gap, and an overlapping page, leave no new one.
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(46, 65)).gap, std::nullopt);
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(80, 90)).gap, std::nullopt);
  archive.narrow_gap("Kestrel#4820175", {}, gap, end_ms(46));
  EXPECT_EQ(archive.gaps("Kestrel#4820175"),
            std::vector<HistoryGap>{(HistoryGap{end_ms(20), end_ms(46)})});
  archive.narrow_gap("Kestrel#4820175", {}, gap, std::nullopt);
  EXPECT_TRUE(archive.gaps("Kestrel#4820175").empty());
  EXPECT_EQ(archive.newest_end_ms("Kestrel#4820175"), end_ms(90));
}

TEST_F(ArchiveIdentity, EachTitlesHistoryHasItsOwnEndsAndGapsUnderOnePlayer) {
  MatchArchive archive(file());
  const HistoryKind warzone{"mw", "wz"};
  json::value battle_royale = kestrel(101, 120);
  for (json::value& match : battle_royale.at("data").at("matches").as_array()) {
    match.at("playerStats").as_object()["teamPlacement"] = 3;
    match.as_object()["mode"] = "br_brquads";
  }
  archive.merge("Kestrel#4820175", kestrel(1, 20));
  // Newer than every multiplayer match, yet no gap: Warzone is a history of its own.
  EXPECT_EQ(archive.merge("Kestrel#4820175", battle_royale, warzone).gap, std::nullopt);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.oldest_end_ms("Kestrel#4820175", warzone), end_ms(101));
  EXPECT_EQ(archive.newest_end_ms("Kestrel#4820175"), end_ms(20));
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(41, 60)).gap,
            (HistoryGap{end_ms(20), end_ms(41)}));
  EXPECT_TRUE(archive.gaps("Kestrel#4820175", warzone).empty());
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("Kestrel#4820175", [&](const ArchivedMatch& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows.front().mode_type, "wz");
  EXPECT_EQ(rows.front().title, "mw");
  EXPECT_EQ(rows.front().placement, 3.0);
  EXPECT_EQ(rows.back().mode_type, "mp");
  EXPECT_EQ(rows.back().placement, std::nullopt);
}

TEST_F(ArchiveIdentity, SnapshotsKeepEachPlayersOwnLifetime) {
  MatchArchive archive(file());
  archive.merge("Kestrel#4820175", kestrel(1, 2));
  archive.merge("Osprey#1", made_up_history(1, 2, "Osprey", "9"));
  const auto stats = [](double kd) {
    return velmora::parse_json(
        R"({"status":"success","data":{"username":"Kestrel#4820175","lifetime":{"all":{"properties":{"kdRatio":)" +
        std::to_string(kd) + R"(,"kills":NaN}}}}})");
  };
  archive.add_snapshot("Kestrel#4820175", 2000, stats(1.5));
  archive.add_snapshot("Kestrel#4820175", 1000, stats(1.25));
  archive.add_snapshot("Kestrel#4820175", 3000,
                       velmora::parse_json(R"({"status":"error","data":{"message":"x"}})"));
  const std::vector<LifetimeSnapshot> kept = archive.snapshots("Kestrel#4820175");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].taken_at, 1000);
  EXPECT_EQ(kept[1].taken_at, 2000);
  EXPECT_EQ(kept[1].username, "Kestrel#4820175");
  EXPECT_EQ(kept[1].lifetime.at("all").at("properties").at("kdRatio").to_number<double>(), 1.5);
  EXPECT_TRUE(archive.snapshots("Osprey#1").empty());
  // A number that is no number stays out of the columns.
  EXPECT_EQ(sql_value(file(), "SELECT count(*) FROM snapshots WHERE kills IS NULL"), "2");
}

// The tables of the second layout, and one account's matches under two keys.
const std::string kVersionTwoFile =
    "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE matches (player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE,"
    " match_id TEXT NOT NULL, start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL,"
    " mode TEXT, map TEXT, result TEXT, kills NUMERIC, deaths NUMERIC, kd_ratio NUMERIC,"
    " score NUMERIC, score_per_minute NUMERIC, accuracy NUMERIC, damage_done NUMERIC,"
    " damage_taken NUMERIC, headshots NUMERIC, assists NUMERIC, time_played NUMERIC,"
    " match_json TEXT NOT NULL, PRIMARY KEY (player, match_id));"
    "CREATE INDEX matches_by_end ON matches (player, end_seconds);"
    "PRAGMA application_id = 1447841106; PRAGMA user_version = 2;";

std::string version_two_rows(const std::string& player, std::int64_t first, std::int64_t last,
                             const std::string& account) {
  std::string sql = "INSERT OR IGNORE INTO players VALUES ('" + player + "');";
  for (std::int64_t id = first; id <= last; ++id) {
    sql +=
        "INSERT INTO matches (player, match_id, start_seconds, end_seconds, kills, kd_ratio, "
        "match_json) VALUES ('" +
        player + "', '" + std::to_string(id) + "', " + std::to_string(made_up_match_end(id) - 600) +
        ", " + std::to_string(made_up_match_end(id)) + ", 5, 1.5, '" +
        json::serialize(velmora::testing::api_match(id, "Kestrel", account)) + "');";
  }
  return sql;
}

TEST_F(ArchiveIdentity, MigrationJoinsTheKeysOfOneAccount) {
  sql_value(file(), kVersionTwoFile + version_two_rows("kestrel", 1, 30, kAccount) +
                        version_two_rows("Kestrel#4820175", 21, 40, kAccount) +
                        version_two_rows("Osprey#1", 1, 5, "9") +
                        version_two_rows("Old#1", 1, 2, ""));
  MatchArchive archive(file());
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"), "3");
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Kestrel#4820175", "Old#1", "Osprey#1"}));
  EXPECT_EQ(archive.count("Kestrel#4820175"), 40);
  EXPECT_EQ(archive.count(), 47);
  EXPECT_EQ(archive.find_player("KESTREL"), "Kestrel#4820175");
  EXPECT_EQ(archive.account_id("Kestrel#4820175"), kAccount);
  EXPECT_EQ(archive.account_id("Old#1"), std::nullopt);
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("Kestrel#4820175", [&](const ArchivedMatch& row) { rows.push_back(row); });
  EXPECT_EQ(rows.back().api_kd_ratio, 1.5);
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(sql_value(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(ArchiveIdentity, ReadingChangesNothingInTheFile) {
  sql_value(file(), kVersionTwoFile + version_two_rows("kestrel", 1, 3, kAccount) +
                        version_two_rows("Kestrel#4820175", 3, 4, kAccount) +
                        "PRAGMA journal_mode = DELETE;");
  const std::string before = velmora::testing::read_file(file());
  {
    const MatchArchive archive = MatchArchive::open_for_reading(file());
    // Read as the current version shows it: one player.
    EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
    EXPECT_EQ(archive.count(), 4);
  }
  EXPECT_EQ(velmora::testing::read_file(file()), before);
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"), "2");
  EXPECT_EQ(sql_value(file(), "PRAGMA journal_mode"), "delete");
  EXPECT_THROW(MatchArchive::open_for_reading(dir_.path() / "missing.sqlite"), ArchiveError);
  EXPECT_FALSE(fs::exists(dir_.path() / "missing.sqlite"));
}

TEST_F(ArchiveIdentity, TheFileAloneHoldsEveryCommittedMatch) {
  MatchArchive archive(file());
  archive.merge("Kestrel#4820175", kestrel(1, 20));
  archive.merge("Kestrel#4820175", kestrel(21, 40));
  // A copy of the main file only, taken while the archive is still open.
  const fs::path copy = dir_.path() / "copy.sqlite";
  fs::copy_file(file(), copy);
  EXPECT_EQ(sql_value(copy, "SELECT count(*) FROM matches"), "40");
}

}  // namespace
}  // namespace velmora::tool
