// The archive's player identity (one key per account, every spelling an
// alias), its gaps between fetches, lifetime snapshots, the migration that
// joins one account's keys, reading without writing, and a file that alone
// holds every committed match.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/archive_back_ends.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sql_value.hpp"
#include "tool/archive/archive_schema.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using velmora::tool::ArchiveStore;

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::made_up_history;
using velmora::testing::made_up_match_end;
using velmora::testing::TempDir;

// The account id that kestrel() puts on its matches unless told otherwise. The players row of
// kVersionThreeFile spells the same digits, so the two must change together; otherwise the match
// merged after that migration would carry another account than the migrated player.
constexpr const char* kAccount = "8120437562197310448";

// The made-up clock counts in seconds while the archive's ends and gap bounds are in milliseconds,
// hence the factor. The tests rely on a higher id ending later.
std::int64_t end_ms(std::int64_t id) { return made_up_match_end(id) * 1000; }

// Both bounds are included, so kestrel(1, 20) holds 20 matches. They carry the name without its
// "#number", which is how the bare "Kestrel" becomes an alias in several tests. An empty account
// stands for matches that carry no account id.
json::value kestrel(std::int64_t first, std::int64_t last, const std::string& account = kAccount) {
  return made_up_history(first, last, "Kestrel", account);
}

using velmora::testing::sql_value;

// For the tests that look into the SQLite file itself, through sql_value(), a copy or its bytes,
// or that need a file of an older layout. GoogleTest builds a new fixture for each test, so no
// test sees another one's archive.
class ArchiveIdentity : public ::testing::Test {
 protected:
  // Only a path: nothing exists there until a test opens an archive or runs SQL on it.
  fs::path file() const { return dir_.path() / "history.sqlite"; }
  TempDir dir_;
};

// The same tests on the SQLite file and on a PostgreSQL database.
class ArchiveIdentityOnBoth : public velmora::testing::ArchiveBackEndTest<> {};
// The TEST_P cases below run only through this instantiation, once for each parameter that
// both_back_ends() gives.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveIdentityOnBoth, velmora::testing::both_back_ends(),
                         velmora::testing::back_end_test_name);

// The second page (11 to 30) overlaps the first (1 to 20) in ids 11 to 20, so 10 rows are updated,
// 10 are added and 30 remain. The typed "KESTREL" has no number, so the count would split over two
// players if the shared account did not join them.
TEST_P(ArchiveIdentityOnBoth, EverySpellingOfOneAccountFindsOnePlayer) {
  ArchiveStore& archive = open_archive();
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
  // None of these has to equal a stored alias letter for letter; the lookup ignores case and
  // answers with the key as it is kept.
  for (const char* name : {"kestrel", "KESTREL#4820175", "Kestrel"}) {
    EXPECT_EQ(archive.find_player(name), "Kestrel#4820175") << name;
  }
  // Later requests use the API's spelling: this run had none.
  EXPECT_EQ(archive.request_name("Kestrel#4820175"), "KESTREL");
}

// The player starts under a key without a number and is renamed by a later merge. Match 5 is on
// both pages, so the six ids 1 to 6 must all be found under the new key, along with the snapshot
// taken under the old one.
TEST_F(ArchiveIdentity, TheNumberTheKeyLackedIsAddedAndTheRowsFollow) {
  MatchArchive archive(file());
  EXPECT_EQ(archive.merge(PlayerSighting{"Kestrel", std::nullopt}, kestrel(1, 5)).player,
            "Kestrel");
  // An empty "data" object is enough for a snapshot to be kept. It gives the renaming a row
  // outside the matches table to carry along.
  archive.add_snapshot("Kestrel", {}, 100,
                       velmora::parse_json(R"({"status":"success","data":{}})"));
  EXPECT_EQ(archive.merge(PlayerSighting{"kestrel#4820175", std::nullopt}, kestrel(5, 6)).player,
            "kestrel#4820175");
  EXPECT_EQ(archive.players(), std::vector<std::string>{"kestrel#4820175"});
  EXPECT_EQ(archive.count("kestrel#4820175"), 6);
  EXPECT_EQ(archive.snapshots("kestrel#4820175").size(), 1u);
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
}

// Name and match ids are the same on both pages and only the account differs. The second player
// therefore needs a key of its own; the test leaves its spelling open and asks only that it
// differs from the first.
TEST_P(ArchiveIdentityOnBoth, TwoAccountsOfOneNameStayApart) {
  ArchiveStore& archive = open_archive();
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

// A page of `count` matches of one account from id `first` on, newest first.
std::vector<json::object> matches_of(std::int64_t first, std::int64_t count,
                                     const std::string& name, const std::string& account) {
  std::vector<json::object> matches;
  // Counts down so that the page runs newest first: first 30 and count 5 give the ids 34, 33, 32,
  // 31, 30.
  for (std::int64_t id = first + count - 1; id >= first; --id) {
    matches.push_back(velmora::testing::api_match(id, name, account));
  }
  return matches;
}

// Joins the parts in the order given, without sorting, so a test decides whose matches open the
// page. The parts are taken by value because their matches are moved into the array.
json::value page_of(std::vector<std::vector<json::object>> parts) {
  json::array matches;
  for (auto& part : parts) {
    for (json::object& match : part) matches.emplace_back(std::move(match));
  }
  return velmora::testing::history_record(std::move(matches));
}

// The page opens with Alice's matches 34 to 30, so simply taking the account of its first match
// would settle Bob's fetch on Alice's player. Bob must get his 15, and Alice goes from 3 to 8.
TEST_P(ArchiveIdentityOnBoth, APageMixingTwoAccountsFilesEachMatchUnderItsOwn) {
  ArchiveStore& archive = open_archive();
  archive.merge(PlayerSighting{"Alice#1", "Alice#1"}, made_up_history(1, 3, "Alice", "1"));
  // Alice's matches first on the page of Bob's fetch.
  const MergeCounts bob =
      archive.merge(PlayerSighting{"Bob#2", std::nullopt},
                    page_of({matches_of(30, 5, "Alice", "1"), matches_of(10, 15, "Bob", "2")}));
  EXPECT_EQ(bob.player, "Bob#2");
  // Only the player of the fetch is counted here; Alice's five new rows appear in
  // of_other_accounts instead.
  EXPECT_EQ(bob.added, 15u);
  EXPECT_EQ(bob.of_other_accounts, 5u);
  EXPECT_EQ(archive.count("Bob#2"), 15);
  EXPECT_EQ(archive.count("Alice#1"), 8);
  EXPECT_EQ(archive.account_id("Bob#2"), "2");
  // Her matches came in by a fetch for someone else, which must not change the name used to ask
  // for her.
  EXPECT_EQ(archive.request_name("Alice#1"), "Alice#1");
  EXPECT_EQ(archive.request_name("Bob#2"), "Bob#2");
}

TEST_P(ArchiveIdentityOnBoth, AStatisticsNameOfAnotherPlayerTakesNothingOfTheirs) {
  ArchiveStore& archive = open_archive();
  archive.merge(PlayerSighting{"Alice#1", "Alice#1"}, made_up_history(1, 3, "Alice", "1"));
  // Bob's answers that name Alice: with his matches, and without any.
  const MergeCounts bob =
      archive.merge(PlayerSighting{"Bob#2", "Alice#1"}, made_up_history(1, 3, "Bob", "2"));
  // "Alice#1" is a known alias, so following the answer's username here would file Bob's matches
  // under Alice. The name asked for was "Bob#2", which differs in more than letter case, so the
  // answer's spelling is not used.
  EXPECT_EQ(bob.player, "Bob#2");
  EXPECT_EQ(archive.settle_player(PlayerSighting{"Carol#3", "Alice#1"}), "Carol#3");
  EXPECT_EQ(archive.request_name("Alice#1"), "Alice#1");
  EXPECT_EQ(archive.request_name("Bob#2"), "Bob#2");
  EXPECT_EQ(archive.request_name("Carol#3"), "Carol#3");
  EXPECT_EQ(archive.find_player("Alice#1"), "Alice#1");
  // "Bob" comes from the matches and "Bob#2" from the request; "Alice#1" must not be among them,
  // since an alias leads to one player only.
  EXPECT_EQ(archive.aliases("Bob#2"), (std::vector<std::string>{"Bob", "Bob#2"}));
  // The API's own spelling of the name asked for still counts.
  EXPECT_EQ(archive.settle_player(PlayerSighting{"carol#3", "Carol#3"}), "Carol#3");
}

// Here the sighting also brings the key settled by the first merge, and not one match on the page
// belongs to that player's account. The whole page must go to Mallory's player rather than turn
// the settled player into Mallory.
TEST_P(ArchiveIdentityOnBoth, APageOfAnotherAccountLeavesTheSettledPlayerAlone) {
  ArchiveStore& archive = open_archive();
  archive.merge("Kestrel#4820175", kestrel(1, 20));
  const MergeCounts page =
      archive.merge(PlayerSighting{"Kestrel#4820175", std::nullopt, true, "Kestrel#4820175"},
                    made_up_history(41, 60, "Mallory", "999"));
  EXPECT_EQ(page.player, "Kestrel#4820175");
  EXPECT_EQ(page.added, 0u);
  EXPECT_EQ(page.of_other_accounts, 20u);
  // The oldest end covers the matches filed for the settled player, so it is empty although the
  // page held 20 matches.
  EXPECT_EQ(page.oldest_end_ms, std::nullopt);
  EXPECT_EQ(archive.count("Kestrel#4820175"), 20);
  const std::optional<std::string> mallory = archive.find_player("Mallory");
  ASSERT_TRUE(mallory.has_value());
  EXPECT_EQ(archive.account_id(*mallory), "999");
  // Mallory was seen only in matches and never requested, so there is no name known to work in a
  // request.
  EXPECT_EQ(archive.request_name(*mallory), std::nullopt);
}

// The key takes its letters from the matches ("Juno") and its number from the typed name
// ("#5520391"). Once the account is known, a page under the unrelated name "Renamed" still finds
// the player by account 5 and leaves the key as it is.
TEST_P(ArchiveIdentityOnBoth, TheMatchesSpellTheKeyWhenNoStatisticsDid) {
  ArchiveStore& archive = open_archive();
  const MergeCounts typed = archive.merge(PlayerSighting{"juno#5520391", std::nullopt},
                                          made_up_history(1, 3, "Juno", "5"));
  EXPECT_EQ(typed.player, "Juno#5520391");
  EXPECT_EQ(archive.find_player("juno#5520391"), "Juno#5520391");
  // A match name that is another name changes nothing.
  EXPECT_EQ(archive
                .merge(PlayerSighting{"Juno#5520391", std::nullopt},
                       made_up_history(4, 5, "Renamed", "5"))
                .player,
            "Juno#5520391");
}

// With no account id on either page, the two merges can meet only through the name, which matches
// in a different letter case. The key then takes the newer spelling.
TEST_P(ArchiveIdentityOnBoth, MatchesWithoutAnAccountKeepTheNameRule) {
  ArchiveStore& archive = open_archive();
  archive.merge("kestrel#4820175", kestrel(1, 2, ""));
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(2, 3, "")).player, "Kestrel#4820175");
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.account_id("Kestrel#4820175"), std::nullopt);
}

// Matches 1 to 20 and then 66 to 85 leave 21 to 65 unseen. The gap is bounded by the ends of the
// archived matches on either side, 20 and 66, not by the missing ones. The first merge can leave
// no gap, as there was nothing older to connect to.
TEST_P(ArchiveIdentityOnBoth, APageThatDoesNotReachTheNewestMatchLeavesAGap) {
  ArchiveStore& archive = open_archive();
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(1, 20)).gap, std::nullopt);
  const MergeCounts later = archive.merge("Kestrel#4820175", kestrel(66, 85));
  const HistoryGap gap{end_ms(20), end_ms(66)};
  EXPECT_EQ(later.gap, gap);
  EXPECT_EQ(archive.gaps("Kestrel#4820175"), std::vector<HistoryGap>{gap});
  // A page within the gap, and an overlapping page, leave no new one.
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(46, 65)).gap, std::nullopt);
  // Matches 80 to 85 are already archived, so this page reaches back past the newest match and
  // nothing lies between.
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(80, 90)).gap, std::nullopt);
  // Narrowing moves only the upper bound: with 46 to 65 now archived, the unseen stretch shrinks
  // to the matches between 20 and 46.
  archive.narrow_gap("Kestrel#4820175", {}, gap, end_ms(46));
  EXPECT_EQ(archive.gaps("Kestrel#4820175"),
            std::vector<HistoryGap>{(HistoryGap{end_ms(20), end_ms(46)})});
  // `gap` still has its first upper bound, the end of match 66, while the stored gap now ends at
  // match 46. It is found all the same, so its start is what identifies a gap and callers may pass
  // the one they read earlier.
  archive.narrow_gap("Kestrel#4820175", {}, gap, std::nullopt);
  EXPECT_TRUE(archive.gaps("Kestrel#4820175").empty());
  EXPECT_EQ(archive.newest_end_ms("Kestrel#4820175"), end_ms(90));
}

TEST_P(ArchiveIdentityOnBoth, EachTitlesHistoryHasItsOwnEndsAndGapsUnderOnePlayer) {
  ArchiveStore& archive = open_archive();
  const HistoryKind warzone{"mw", "wz"};
  json::value battle_royale = kestrel(101, 120);
  // Turns a multiplayer page into a Warzone one by adding the fields. The history itself is
  // decided by the `warzone` argument of the merge below.
  for (json::value& match : battle_royale.at("data").at("matches").as_array()) {
    // at() throws if the made-up match has no playerStats, whereas operator[] adds teamPlacement
    // when it is not there.
    match.at("playerStats").as_object()["teamPlacement"] = 3;
    match.as_object()["mode"] = "br_brquads";
  }
  archive.merge("Kestrel#4820175", kestrel(1, 20));
  // Newer than every multiplayer match, yet no gap: Warzone is a history of its own.
  EXPECT_EQ(archive.merge("Kestrel#4820175", battle_royale, warzone).gap, std::nullopt);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.oldest_end_ms("Kestrel#4820175", warzone), end_ms(101));
  EXPECT_EQ(archive.newest_end_ms("Kestrel#4820175"), end_ms(20));
  // The Warzone matches 101 to 120 are newer than this page. Measured against them, 41 to 60 would
  // leave no gap; measured against multiplayer match 20, it must leave one.
  EXPECT_EQ(archive.merge("Kestrel#4820175", kestrel(41, 60)).gap,
            (HistoryGap{end_ms(20), end_ms(41)}));
  EXPECT_TRUE(archive.gaps("Kestrel#4820175", warzone).empty());
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("Kestrel#4820175", [&](const ArchivedMatch& row) { rows.push_back(row); });
  // Twenty matches of each of the three pages. This is an assertion rather than an expectation
  // because front() and back() on an empty vector are undefined.
  ASSERT_EQ(rows.size(), 60u);
  // The walk mixes the histories by end time, so Warzone match 120 comes first and multiplayer
  // match 1 last.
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
  // The answer is written as text because it needs a bare NaN, which strict JSON has no form for;
  // parse_json accepts it.
  const auto stats = [](double kd) {
    return velmora::parse_json(
        R"({"status":"success","data":{"username":"Kestrel#4820175","lifetime":{"all":{"properties":{"kdRatio":)" +
        std::to_string(kd) + R"(,"kills":NaN}}}}})");
  };
  // The later snapshot goes in first, so the order expected below can come only from taken_at and
  // not from the order of insertion.
  archive.add_snapshot("Kestrel#4820175", {}, 2000, stats(1.5));
  archive.add_snapshot("Kestrel#4820175", {}, 1000, stats(1.25));
  archive.add_snapshot("Kestrel#4820175", {}, 3000,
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

// The ids 11 to 20 are in both histories. Were rows keyed by player and match id alone, the
// Warzone merge would report 10 updates and overwrite multiplayer rows; it must add all 20
// instead, giving 40 rows in total.
TEST_F(ArchiveIdentity, HistoriesSharingMatchIdsKeepTheirOwnRows) {
  MatchArchive archive(file());
  const HistoryKind warzone{"mw", "wz"};
  archive.merge("Kestrel#4820175", kestrel(1, 20));
  const MergeCounts wz = archive.merge("Kestrel#4820175", kestrel(11, 30), warzone);
  EXPECT_EQ(wz.added, 20u);
  EXPECT_EQ(wz.updated, 0u);
  // The same page again updates the Warzone rows only.
  const MergeCounts again = archive.merge("Kestrel#4820175", kestrel(11, 30), warzone);
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.updated, 20u);
  EXPECT_EQ(archive.count("Kestrel#4820175", HistoryKind{}), 20);
  EXPECT_EQ(archive.count("Kestrel#4820175", warzone), 20);
  EXPECT_EQ(archive.count(), 40);
  EXPECT_TRUE(archive.match_json("Kestrel#4820175", "15", HistoryKind{}).has_value());
  EXPECT_TRUE(archive.match_json("Kestrel#4820175", "15", warzone).has_value());
  // Match 5 exists only as a multiplayer match, so asking for it as Warzone must not fall back to
  // the other history.
  EXPECT_FALSE(archive.match_json("Kestrel#4820175", "5", warzone).has_value());
  EXPECT_EQ(sql_value(file(), "SELECT count(*) FROM matches WHERE match_id = '15'"), "2");
}

TEST_P(ArchiveIdentityOnBoth, SnapshotsOfTwoHistoriesInOneSecondAreBothKept) {
  ArchiveStore& archive = open_archive();
  archive.merge("Kestrel#4820175", kestrel(1, 2));
  const auto stats = [](int kills) {
    return velmora::parse_json(
        R"({"status":"success","data":{"lifetime":{"all":{"properties":{"kills":)" +
        std::to_string(kills) + "}}}}}");
  };
  // The two kinds get different kill counts, so a snapshot stored over the wrong one shows in the
  // values and not just in the number of rows.
  archive.add_snapshot("Kestrel#4820175", {}, 1000, stats(100));
  archive.add_snapshot("Kestrel#4820175", {"mw", "wz"}, 1000, stats(7));
  // Another multiplayer snapshot of that second replaces the first.
  archive.add_snapshot("Kestrel#4820175", {}, 1000, stats(101));
  const std::vector<LifetimeSnapshot> kept = archive.snapshots("Kestrel#4820175");
  ASSERT_EQ(kept.size(), 2u);
  // Both snapshots have taken_at 1000, so this also fixes the order within one second: multiplayer
  // comes before Warzone.
  EXPECT_EQ(kept[0].mode_type, "mp");
  EXPECT_EQ(kept[0].lifetime.at("all").at("properties").at("kills").to_number<int>(), 101);
  EXPECT_EQ(kept[1].title, "mw");
  EXPECT_EQ(kept[1].mode_type, "wz");
  EXPECT_EQ(kept[1].lifetime.at("all").at("properties").at("kills").to_number<int>(), 7);
}

TEST_P(ArchiveIdentityOnBoth, TheNumberOfTeamsIsKeptWhenTheMatchHasOne) {
  ArchiveStore& archive = open_archive();
  json::array matches;
  // The second value is JSON text: a number, a bare NaN and a string. Only the first gives a team
  // count; the other two matches must still be archived, with the count left empty.
  const std::pair<int, const char*> cases[] = {{1, "50"}, {2, "NaN"}, {3, "\"many\""}};
  for (const auto& [id, teams] : cases) {
    json::object match = velmora::testing::api_match(id, "Kestrel", kAccount);
    match["teamCount"] = velmora::parse_json(teams);
    matches.emplace_back(std::move(match));
  }
  archive.merge("Kestrel#4820175", velmora::testing::history_record(std::move(matches)),
                HistoryKind{"mw", "wz"});
  std::map<std::string, std::optional<double>> teams;
  archive.for_each_match([&](const ArchivedMatch& row) { teams[row.match_id] = row.team_count; });
  EXPECT_EQ(teams, (std::map<std::string, std::optional<double>>{
                       {"1", 50.0}, {"2", std::nullopt}, {"3", std::nullopt}}));
}

// The tables of the third layout: matches and snapshots keyed without their
// history.
const std::string kVersionThreeFile =
    "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL, account_id TEXT, request_name TEXT);"
    "CREATE UNIQUE INDEX players_by_account ON players (account_id)"
    " WHERE account_id IS NOT NULL;"
    "CREATE TABLE matches (player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE,"
    " match_id TEXT NOT NULL, start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL,"
    " mode TEXT, map TEXT, result TEXT, kills NUMERIC, deaths NUMERIC, api_kd_ratio NUMERIC,"
    " score NUMERIC, score_per_minute NUMERIC, accuracy NUMERIC, damage_done NUMERIC,"
    " damage_taken NUMERIC, headshots NUMERIC, assists NUMERIC, time_played NUMERIC,"
    " placement NUMERIC, weapons TEXT, title TEXT NOT NULL DEFAULT 'mw',"
    " mode_type TEXT NOT NULL DEFAULT 'mp', match_json TEXT NOT NULL,"
    " PRIMARY KEY (player, match_id));"
    "CREATE INDEX matches_by_end ON matches (player, end_seconds);"
    "CREATE INDEX matches_by_history ON matches (player, title, mode_type, end_seconds);"
    "CREATE TABLE aliases (alias TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,"
    " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE ON DELETE CASCADE);"
    "CREATE TABLE snapshots (player TEXT NOT NULL REFERENCES players (player)"
    " ON UPDATE CASCADE ON DELETE CASCADE, taken_at INTEGER NOT NULL, username TEXT,"
    " kd_ratio NUMERIC, score_per_minute NUMERIC, kills NUMERIC, deaths NUMERIC, wins NUMERIC,"
    " games_played NUMERIC, time_played NUMERIC, lifetime_json TEXT NOT NULL,"
    " PRIMARY KEY (player, taken_at));"
    "CREATE TABLE gaps (player TEXT NOT NULL REFERENCES players (player)"
    " ON UPDATE CASCADE ON DELETE CASCADE, title TEXT NOT NULL, mode_type TEXT NOT NULL,"
    " after_ms INTEGER NOT NULL, before_ms INTEGER NOT NULL,"
    " PRIMARY KEY (player, title, mode_type, after_ms));"
    "PRAGMA application_id = 1447841106; PRAGMA user_version = 3;"
    "INSERT INTO players VALUES ('Kestrel#4820175', '8120437562197310448', 'Kestrel#4820175');"
    "INSERT INTO aliases VALUES ('Kestrel#4820175', 'Kestrel#4820175');"
    "INSERT INTO matches (player, match_id, start_seconds, end_seconds, kills, title, mode_type,"
    " placement, match_json) VALUES"
    " ('Kestrel#4820175', '7', 1600000000, 1600000600, 12, 'mw', 'mp', NULL, "
    "'{\"matchID\":\"7\"}'),"
    " ('Kestrel#4820175', '8', 1600003600, 1600004200, 3, 'mw', 'wz', 4,"
    " '{\"matchID\":\"8\",\"teamCount\":75}'),"
    " ('Kestrel#4820175', '9', 1600007200, 1600007800, 5, 'mw', 'mp', NULL, 'not JSON');"
    "INSERT INTO snapshots (player, taken_at, username, kills, lifetime_json) VALUES"
    " ('Kestrel#4820175', 1000, 'Kestrel#4820175', 100, '{}'),"
    " ('Kestrel#4820175', 2000, 'Kestrel#4820175', 110, '{}');"
    "INSERT INTO gaps VALUES ('Kestrel#4820175', 'mw', 'mp', 1, 2);";

// The old layout has no history in the keys of matches and snapshots and no column for the number
// of teams. Match 8 has teamCount 75 in its JSON, match 7 has none and match 9 holds text that is
// no JSON: the first fills the new column, the others leave it empty, and no row may be lost.
TEST_F(ArchiveIdentity, VersionThreeFileKeepsEveryRowAndGainsTheHistoryKeys) {
  // Builds the old file before the archive opens it. The script's application_id is kApplicationId
  // in decimal, since a file with a foreign id would be refused instead of migrated.
  sql_value(file(), kVersionThreeFile);
  {
    // The inner block closes the archive before the file is checked from outside.
    MatchArchive archive(file());
    EXPECT_EQ(archive.count(), 3);
    std::map<std::string, std::string> rows;
    archive.for_each_match([&](const ArchivedMatch& row) {
      rows[row.match_id] = row.title + "/" + row.mode_type + " " +
                           std::to_string(row.kills.value_or(-1)) + " " +
                           (row.team_count ? std::to_string(*row.team_count) : "-");
    });
    EXPECT_EQ(rows, (std::map<std::string, std::string>{{"7", "mw/mp 12.000000 -"},
                                                        {"8", "mw/wz 3.000000 75.000000"},
                                                        {"9", "mw/mp 5.000000 -"}}));
    const std::vector<LifetimeSnapshot> snapshots = archive.snapshots("Kestrel#4820175");
    ASSERT_EQ(snapshots.size(), 2u);
    // The old snapshots did not say which history they belong to; they come out as Modern Warfare
    // multiplayer.
    EXPECT_EQ(snapshots[1].title + "/" + snapshots[1].mode_type, "mw/mp");
    EXPECT_EQ(archive.gaps("Kestrel#4820175"), (std::vector<HistoryGap>{{1, 2}}));
    // The new key takes a Warzone match of a multiplayer match's id beside it.
    const MergeCounts merged =
        archive.merge("Kestrel#4820175", kestrel(7, 7), HistoryKind{"mw", "wz"});
    // Under the old key (player, match_id) this match 7 would have replaced the multiplayer one;
    // now it is a fourth row.
    EXPECT_EQ(merged.added, 1u);
    EXPECT_EQ(archive.count(), 4);
  }
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"), std::to_string(kArchiveSchemaVersion));
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(sql_value(file(), "PRAGMA integrity_check"), "ok");
  // In LIKE the underscore stands for one character of whatever kind, so this counts each schema
  // entry that ends in "v4" after at least one other character. None may be left behind by the
  // migration.
  EXPECT_EQ(sql_value(file(), "SELECT count(*) FROM sqlite_schema WHERE name LIKE '%_v4'"), "0");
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

// SQL for one player's rows in the second layout, ids `first` to `last` inclusive, each match 600
// seconds long. Player and JSON go into quoted SQL text as they are, so neither may contain a
// single quote. An empty account gives matches without an account id.
std::string version_two_rows(const std::string& player, std::int64_t first, std::int64_t last,
                             const std::string& account) {
  // OR IGNORE lets a script call this more than once for the same player without breaking the
  // primary key.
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
  // Two keys share kAccount, with 1 to 30 and 21 to 40, so ids 21 to 30 exist twice and 40
  // distinct matches remain. Every match here carries the name "Kestrel", also those of Osprey#1
  // and Old#1, so a migration that joined keys by name would merge too much.
  sql_value(file(), kVersionTwoFile + version_two_rows("kestrel", 1, 30, kAccount) +
                        version_two_rows("Kestrel#4820175", 21, 40, kAccount) +
                        version_two_rows("Osprey#1", 1, 5, "9") +
                        version_two_rows("Old#1", 1, 2, ""));
  MatchArchive archive(file());
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"), std::to_string(kArchiveSchemaVersion));
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Kestrel#4820175", "Old#1", "Osprey#1"}));
  EXPECT_EQ(archive.count("Kestrel#4820175"), 40);
  // 40 joined matches, 5 of Osprey#1 and 2 of Old#1, which stays a player although no account is
  // known for it.
  EXPECT_EQ(archive.count(), 47);
  EXPECT_EQ(archive.find_player("KESTREL"), "Kestrel#4820175");
  EXPECT_EQ(archive.account_id("Kestrel#4820175"), kAccount);
  EXPECT_EQ(archive.account_id("Old#1"), std::nullopt);
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("Kestrel#4820175", [&](const ArchivedMatch& row) { rows.push_back(row); });
  // The second layout calls this column kd_ratio, so the value must survive the move to its new
  // name.
  EXPECT_EQ(rows.back().api_kd_ratio, 1.5);
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(sql_value(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(ArchiveIdentity, ReadingChangesNothingInTheFile) {
  // The journal mode is set explicitly because opening for writing would switch the file to WAL,
  // and the check at the end must be able to notice that.
  sql_value(file(), kVersionTwoFile + version_two_rows("kestrel", 1, 3, kAccount) +
                        version_two_rows("Kestrel#4820175", 3, 4, kAccount) +
                        "PRAGMA journal_mode = DELETE;");
  // The bytes are compared as a whole, so a changed header field would show as well as a changed
  // row.
  const std::string before = velmora::testing::read_file(file());
  {
    const MatchArchive archive = MatchArchive::open_for_reading(file());
    // Read as the current version shows it: one player.
    EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
    // Match 3 lies under both old keys, so ids 1 to 4 count as four. The joined view exists only
    // while the archive is open for reading; the file keeps its two keys.
    EXPECT_EQ(archive.count(), 4);
  }
  EXPECT_EQ(velmora::testing::read_file(file()), before);
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"), "2");
  EXPECT_EQ(sql_value(file(), "PRAGMA journal_mode"), "delete");
  // SQLite's plain open creates a file that is not there, so reading must both fail and leave
  // nothing behind at the path.
  EXPECT_THROW(MatchArchive::open_for_reading(dir_.path() / "missing.sqlite"), ArchiveError);
  EXPECT_FALSE(fs::exists(dir_.path() / "missing.sqlite"));
}

// In WAL mode a commit can sit in the separate log file, which this copy leaves out. The archive
// stays open during the copy, so the log cannot have been folded in by closing; each merge must
// have done it.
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
