#include "tool/archive/match_archive.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/archive_back_ends.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sql_value.hpp"
#include "tool/archive/archive_schema.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::api_match;
using velmora::testing::history_record;
using velmora::testing::TempDir;
using velmora::tool::ArchivedMatch;
using velmora::tool::ArchiveError;
using velmora::tool::ArchiveStore;
using velmora::tool::MatchArchive;
using velmora::tool::MergeCounts;

// Both ends are inclusive, so history(1, 3) holds three matches. Match n ends at 1'600'000'000 + n
// * 3600 seconds, which makes a higher id a newer match; the order checks below rely on that.
json::value history(std::int64_t first, std::int64_t last) {
  return velmora::testing::made_up_history(first, last);
}

// Keeps the ids in the order for_each_match visits them, neither sorted nor made unique, so a
// caller can check the order and find duplicates.
std::vector<std::string> ids_of(const ArchiveStore& archive, const std::string& player) {
  std::vector<std::string> ids;
  archive.for_each_match(player,
                         [&](const ArchivedMatch& match) { ids.push_back(match.match_id); });
  return ids;
}

// All three counts are compared together, so a match counted under the wrong heading fails the
// check even if the total is right.
bool counts_are(const MergeCounts& counts, std::size_t added, std::size_t updated,
                std::size_t skipped) {
  return counts.added == added && counts.updated == updated && counts.skipped == skipped;
}

// Streamed into the failure message, because EXPECT_TRUE on the plain bool of counts_are would not
// show which count differs.
std::string counts_text(const MergeCounts& counts) {
  return std::to_string(counts.added) + " added, " + std::to_string(counts.updated) + " updated, " +
         std::to_string(counts.skipped) + " skipped";
}

using velmora::testing::sql_value;

// file() only names a path; nothing exists there until a test writes it or opens an archive on it.
// The directory belongs to the fixture, so it outlives the archives that a test body holds as
// locals, and a test can close and reopen the same file.
class MatchArchiveTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "history.sqlite"; }
  TempDir dir_;
};

// The same tests on the SQLite file and on a PostgreSQL database.
class MatchArchiveOnBoth : public velmora::testing::ArchiveBackEndTest<> {};
INSTANTIATE_TEST_SUITE_P(Archives, MatchArchiveOnBoth, velmora::testing::both_back_ends(),
                         velmora::testing::back_end_test_name);

TEST_P(MatchArchiveOnBoth, MergeAddsTheMatchesAndReadsThemBackNewestFirst) {
  ArchiveStore& archive = open_archive();
  EXPECT_TRUE(archive.created());
  const MergeCounts counts = archive.merge("Kestrel#4820175", history(1, 3));
  EXPECT_TRUE(counts_are(counts, 3, 0, 0)) << counts_text(counts);
  EXPECT_EQ(ids_of(archive, "Kestrel#4820175"), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(archive.count("Kestrel#4820175"), 3);
  EXPECT_EQ(archive.count(), 3);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});

  std::vector<ArchivedMatch> rows;
  // Without a player, for_each_match goes over the matches of the whole archive, which is why the
  // row has to say whose it is.
  archive.for_each_match([&](const ArchivedMatch& match) { rows.push_back(match); });
  ASSERT_EQ(rows.size(), 3u);
  const ArchivedMatch& newest = rows[0];
  EXPECT_EQ(newest.player, "Kestrel#4820175");
  // The newest match is id 3: 1'600'000'000 + 10'800 = 1'600'010'800, and its start lies 600
  // seconds before that.
  EXPECT_EQ(newest.end_seconds, 1'600'000'000 + 3 * 3600);
  EXPECT_EQ(newest.start_seconds, newest.end_seconds - 600);
  EXPECT_EQ(newest.mode, "war");
  EXPECT_EQ(newest.map, "mp_crash");
  EXPECT_EQ(newest.result, "loss");
  EXPECT_EQ(newest.kills, 3.0);
  EXPECT_EQ(newest.deaths, 10.0);
  EXPECT_EQ(newest.api_kd_ratio, 1.5);
  EXPECT_EQ(newest.score, 2003.0);
  EXPECT_EQ(newest.score_per_minute, 250.5);
  EXPECT_EQ(newest.accuracy, 0.25);
  EXPECT_EQ(newest.damage_done, 3000.0);
  EXPECT_EQ(newest.damage_taken, 2500.0);
  EXPECT_EQ(newest.headshots, 4.0);
  EXPECT_EQ(newest.assists, 3.0);
  EXPECT_EQ(newest.time_played, 600.0);

  // The whole match is kept, also what has no column.
  const std::optional<std::string> text = archive.match_json("Kestrel#4820175", "2");
  // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(text);
  // Compared as parsed values, so a back end may store the text with other spacing or key order
  // and still pass.
  EXPECT_EQ(json::parse(*text), json::value(api_match(2)));
}

TEST_P(MatchArchiveOnBoth, OverlappingHistoriesAreArchivedAsTheirUnionOnce) {
  ArchiveStore& archive = open_archive();
  archive.merge("P#1", history(1, 20));
  // Ids 11 to 20 are already there and count as updated although nothing in them changed; 21 to 30
  // are added. The union is 1 to 30, so 30 rows and not 40.
  const MergeCounts counts = archive.merge("P#1", history(11, 30));
  EXPECT_TRUE(counts_are(counts, 10, 10, 0)) << counts_text(counts);
  EXPECT_EQ(archive.count("P#1"), 30);
  const std::vector<std::string> ids = ids_of(archive, "P#1");
  EXPECT_EQ(ids.front(), "30");
  EXPECT_EQ(ids.back(), "1");
}

TEST_P(MatchArchiveOnBoth, RefetchedMatchUpdatesItsRow) {
  ArchiveStore& archive = open_archive();
  archive.merge("P#1", history(1, 2));
  // A copy of match 2 with the same id, so the merge has to find the existing row by player and id
  // instead of adding a third one.
  json::object changed = api_match(2);
  changed["result"] = "win";
  changed["playerStats"].as_object()["kills"] = 41;
  // No column holds this member, so only the stored JSON can show that the whole match was
  // replaced and not just the columns.
  changed["note"] = "second fetch";
  const MergeCounts counts = archive.merge("P#1", history_record({changed}));
  EXPECT_TRUE(counts_are(counts, 0, 1, 0)) << counts_text(counts);
  EXPECT_EQ(archive.count("P#1"), 2);
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("P#1", [&](const ArchivedMatch& match) { rows.push_back(match); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kills, 41.0);
  EXPECT_EQ(rows[0].result, "win");
  EXPECT_EQ(json::parse(*archive.match_json("P#1", "2")), json::value(changed));
}

TEST_P(MatchArchiveOnBoth, PlayerKeysThatDifferOnlyInCaseShareOneHistory) {
  ArchiveStore& archive = open_archive();
  archive.merge("kestrel#4820175", history(1, 5));
  // The lookup ignores case but returns the spelling that is stored, not the one asked for.
  EXPECT_EQ(archive.find_player("KESTREL#4820175"), "kestrel#4820175");
  EXPECT_EQ(archive.find_player("Other#1"), std::nullopt);
  // The API's spelling arrives: the history moves to it, nothing is split.
  const MergeCounts counts = archive.merge("Kestrel#4820175", history(4, 8));
  // Ids 4 and 5 meet the rows kept under the lower-case key and count as updated; 6, 7 and 8 are
  // added. Were the keys taken as two players, this would read 5 added.
  EXPECT_TRUE(counts_are(counts, 3, 2, 0)) << counts_text(counts);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_EQ(archive.count("Kestrel#4820175"), 8);
  // count compares the key exactly, unlike find_player, so the old spelling finds nothing once the
  // history has moved.
  EXPECT_EQ(archive.count("kestrel#4820175"), 0);
  // Another player is another history.
  archive.merge("Falcon#1", history(1, 2));
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Falcon#1", "Kestrel#4820175"}));
  EXPECT_EQ(archive.count(), 10);
}

TEST_P(MatchArchiveOnBoth, OldestEndIsInMillisecondsAndAbsentWhenEmpty) {
  ArchiveStore& archive = open_archive();
  // An empty history gives no value rather than 0, which a caller could take for a time.
  EXPECT_EQ(archive.oldest_end_ms("P#1"), std::nullopt);
  archive.merge("P#1", history(5, 9));
  // These matches are older than any of P#1's, so the check below fails if the minimum is taken
  // over all players.
  archive.merge("Q#1", history(1, 2));
  // Match 5 ends at 1'600'018'000 seconds, so 1'600'018'000'000 is expected. The int64 factor
  // widens the product, which would not fit a 32-bit int.
  EXPECT_EQ(archive.oldest_end_ms("P#1"), (1'600'000'000 + 5 * 3600) * std::int64_t{1000});
}

TEST_F(MatchArchiveTest, OldestEndPassesOverEndsThatAreNoTime) {
  {
    MatchArchive archive(file());
    archive.merge("P#1", history(5, 9));
  }
  // Rows as earlier versions could store them: an end of 0, an end that was
  // NaN cast to the lowest integer, one past the year 9999.
  sql_value(file(),
            "INSERT INTO matches (player, match_id, start_seconds, end_seconds, match_json) VALUES"
            " ('P#1', 'zero', 0, 0, '{}'),"
            " ('P#1', 'nan', -9223372036854775808, -9223372036854775808, '{}'),"
            " ('P#1', 'far', 9223372036854775807, 9223372036854775807, '{}')");
  MatchArchive archive(file());
  // The planted rows still count, 5 + 3 = 8; only the search for the oldest end passes over them.
  // A plain minimum would pick -9223372036854775808, and turning that into milliseconds would
  // overflow.
  EXPECT_EQ(archive.count("P#1"), 8);
  EXPECT_EQ(archive.oldest_end_ms("P#1"), (1'600'000'000 + 5 * 3600) * std::int64_t{1000});
  // A player with only such rows has no oldest end.
  sql_value(file(),
            "INSERT INTO players (player) VALUES ('Q#1'); INSERT INTO matches (player, match_id,"
            " start_seconds, end_seconds, match_json) VALUES ('Q#1', 'zero', 0, 0, '{}')");
  // The archive has been open since before these rows were written, so the answer must come from
  // the database and not from something remembered.
  EXPECT_EQ(archive.oldest_end_ms("Q#1"), std::nullopt);
}

TEST_P(MatchArchiveOnBoth, ARecordOfMoreMatchesThanAPageHoldsIsRefusedWhole) {
  ArchiveStore& archive = open_archive();
  const std::int64_t most = static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge);
  try {
    archive.merge("P#1", history(1, most + 1));
    // ADD_FAILURE does not leave the test, so the checks after the try block still tell what a
    // wrongly accepted record left behind.
    ADD_FAILURE() << "merged " << most + 1 << " matches";
  } catch (const ArchiveError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(archive.location()), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(most + 1) + " matches"), std::string::npos) << message;
    // The message has to stay on one line, as the other error tests here also demand.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // Refused whole means that neither the first `most` matches nor the player's own row stay
  // behind.
  EXPECT_EQ(archive.count(), 0);
  EXPECT_TRUE(archive.players().empty());
  // A record at the bound is taken.
  EXPECT_EQ(archive.merge("P#1", history(1, most)).added, MatchArchive::kMaxMatchesPerMerge);
}

// One element of data.matches and what becomes of it. `added` is 0 or 1, and end_seconds is not
// looked at when it is 0. The name may hold spaces and signs, since element_test_name replaces
// them.
struct SkipCase {
  const char* name;
  const char* match;  // JSON of one element of data.matches
  std::size_t added;
  std::int64_t end_seconds;  // of the archived row when added
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes, so it has to stay in the namespace of SkipCase.
void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

using velmora::testing::ArchiveBackEnd;

// The parameter is a pair: element 0 chooses the back end that open_archive() uses, element 1 is
// the case.
class MatchArchiveElements
    : public velmora::testing::ArchiveBackEndTest<std::tuple<ArchiveBackEnd, SkipCase>> {};

TEST_P(MatchArchiveElements, AreArchivedOrSkipped) {
  const SkipCase& element = std::get<1>(GetParam());
  ArchiveStore& archive = open_archive();
  // Some cases hold NaN or Infinity, which json::parse refuses by default, so the element goes
  // through velmora::parse_json.
  const MergeCounts counts =
      archive.merge("P#1", history_record({velmora::parse_json(element.match)}));
  EXPECT_EQ(counts.added, element.added);
  // The record holds exactly one element, so what is not added must be counted as skipped and not
  // silently dropped.
  EXPECT_EQ(counts.skipped, 1 - element.added);
  if (element.added == 1) {
    std::vector<ArchivedMatch> rows;
    archive.for_each_match("P#1", [&](const ArchivedMatch& match) { rows.push_back(match); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].end_seconds, element.end_seconds);
  }
}

// Each element on each archive; the test's name says both ("raw_SQLite").
std::string element_test_name(
    const ::testing::TestParamInfo<std::tuple<ArchiveBackEnd, SkipCase>>& info) {
  // GoogleTest takes only letters, digits and underscores here, and names must be unique within
  // the suite. "start -Infinity" becomes start__Infinity with two underscores and so stays apart
  // from start_Infinity. The cast to unsigned char is needed because isalnum is undefined for
  // negative values.
  std::string name = std::get<1>(info.param).name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + velmora::testing::back_end_name(std::get<0>(info.param));
}

// Every case runs on every back end. An id, as text or number, and a numeric start are required. A
// missing or null end falls back to the start, so "no end" is archived with 100, but an end that
// is present and no valid time skips the match instead of falling back. Fractions are cut off:
// 1600000000.75 is kept as 1600000000, while 0.5 would become 0 and is skipped. The last accepted
// second is 253402300799; one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchArchiveElements,
    ::testing::Combine(
        velmora::testing::both_back_ends(),
        ::testing::Values(
            SkipCase{"raw", R"({"matchID":"7","utcStartSeconds":100,"utcEndSeconds":160})", 1, 160},
            SkipCase{"numeric id", R"({"matchID":7,"utcStartSeconds":100,"utcEndSeconds":160})", 1,
                     160},
            SkipCase{"no end", R"({"matchID":"7","utcStartSeconds":100})", 1, 100},
            SkipCase{"rendered start",
                     R"({"matchID":"7","utcStartSeconds":"GMT: Monday","utcEndSeconds":160})", 0,
                     0},
            SkipCase{"no start", R"({"matchID":"7","utcEndSeconds":160})", 0, 0},
            SkipCase{"no id", R"({"utcStartSeconds":100,"utcEndSeconds":160})", 0, 0},
            SkipCase{"empty id", R"({"matchID":"","utcStartSeconds":100})", 0, 0},
            SkipCase{"not an object", R"("match")", 0, 0},
            // Times that are no match's: before 1970-01-01T00:00:01Z, after the
            // year 9999, or no finite number at all.
            SkipCase{"real start", R"({"matchID":"7","utcStartSeconds":1600000000.75})", 1,
                     1600000000},
            SkipCase{"last second of 9999", R"({"matchID":"7","utcStartSeconds":253402300799})", 1,
                     253402300799},
            SkipCase{"year 10000", R"({"matchID":"7","utcStartSeconds":253402300800})", 0, 0},
            SkipCase{"start 10^17", R"({"matchID":"7","utcStartSeconds":100000000000000000})", 0,
                     0},
            SkipCase{"start int64 max", R"({"matchID":"7","utcStartSeconds":9223372036854775807})",
                     0, 0},
            SkipCase{"start uint64 max",
                     R"({"matchID":"7","utcStartSeconds":18446744073709551615})", 0, 0},
            SkipCase{"start 1e300", R"({"matchID":"7","utcStartSeconds":1e300})", 0, 0},
            SkipCase{"start NaN", R"({"matchID":"7","utcStartSeconds":NaN})", 0, 0},
            SkipCase{"start Infinity", R"({"matchID":"7","utcStartSeconds":Infinity})", 0, 0},
            SkipCase{"start -Infinity", R"({"matchID":"7","utcStartSeconds":-Infinity})", 0, 0},
            SkipCase{"start 0", R"({"matchID":"7","utcStartSeconds":0})", 0, 0},
            SkipCase{"start 0.5", R"({"matchID":"7","utcStartSeconds":0.5})", 0, 0},
            SkipCase{"negative start", R"({"matchID":"7","utcStartSeconds":-5})", 0, 0},
            SkipCase{"end 0", R"({"matchID":"7","utcStartSeconds":100,"utcEndSeconds":0})", 0, 0},
            SkipCase{"end NaN", R"({"matchID":"7","utcStartSeconds":100,"utcEndSeconds":NaN})", 0,
                     0},
            SkipCase{"end 1e300", R"({"matchID":"7","utcStartSeconds":100,"utcEndSeconds":1e300})",
                     0, 0},
            SkipCase{"end null", R"({"matchID":"7","utcStartSeconds":100,"utcEndSeconds":null})", 1,
                     100})),
    element_test_name);

TEST_P(MatchArchiveOnBoth, NumbersTheMatchLacksAreEmpty) {
  ArchiveStore& archive = open_archive();
  archive.merge("P#1",
                history_record({json::parse(
                    R"({"matchID":"1","utcStartSeconds":100,"playerStats":{"kills":"many"}})")}));
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("P#1", [&](const ArchivedMatch& match) { rows.push_back(match); });
  ASSERT_EQ(rows.size(), 1u);
  // "many" is no number and reads as absent, just like the accuracy that is missing altogether;
  // neither turns into 0, and the match is still archived.
  EXPECT_EQ(rows[0].kills, std::nullopt);
  EXPECT_EQ(rows[0].accuracy, std::nullopt);
  // Text columns have no empty state of their own: a missing mode reads as an empty string, not as
  // nullopt.
  EXPECT_EQ(rows[0].mode, "");
}

TEST_P(MatchArchiveOnBoth, RecordWithoutMatchesMergesNothing) {
  ArchiveStore& archive = open_archive();
  // Matches count only in a success record: an error's or a bare "data" are no history.
  for (const char* record :
       {R"({"status":"error","data":{"message":"x"}})",
        R"({"status":"success","data":{"summary":{}}})", "[]",
        R"({"status":"error","data":{"matches":[{"matchID":"1","utcStartSeconds":100}]}})",
        R"({"data":{"matches":[{"matchID":"1","utcStartSeconds":100}]}})"}) {
    // Even skipped stays 0: the elements of such a record are not looked at, so they are not
    // counted as bad matches.
    const MergeCounts counts = archive.merge("P#1", json::parse(record));
    EXPECT_TRUE(counts_are(counts, 0, 0, 0)) << record;
  }
  // A merge without matches must not leave a player with an empty history either.
  EXPECT_TRUE(archive.players().empty());
}

TEST_F(MatchArchiveTest, ReopenedArchiveKeepsItsMatchesAndFileSettings) {
  {
    MatchArchive archive(file());
    archive.merge("P#1", history(1, 4));
  }
  MatchArchive archive(file());
  EXPECT_FALSE(archive.created());
  EXPECT_EQ(archive.count("P#1"), 4);
  // WAL mode is stored in the file itself, so a separate connection sees it.
  EXPECT_EQ(sql_value(file(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"),
            std::to_string(velmora::tool::kArchiveSchemaVersion));
  // The same number as 1447841106, the id that the "newer schema" case below writes in decimal.
  EXPECT_EQ(sql_value(file(), "PRAGMA application_id"), std::to_string(0x564C4D52));
  // The foreign key holds: no match row without its player.
  EXPECT_EQ(sql_value(file(), "PRAGMA foreign_key_check"), "");
  // foreign_key_check also returns nothing for a table without any foreign key, so the key itself
  // has to be counted too.
  EXPECT_EQ(sql_value(file(), "SELECT count(*) FROM pragma_foreign_key_list('matches')"), "1");
}

TEST_F(MatchArchiveTest, AnEmptyFileIsMadeIntoANewArchive) {
  // As a run killed before its first commit leaves it.
  std::ofstream(file(), std::ios::binary).flush();
  MatchArchive archive(file());
  // The file existed before the open, yet it counts as created, since it held no archive.
  EXPECT_TRUE(archive.created());
  EXPECT_EQ(archive.merge("P#1", history(1, 2)).added, 2u);
  // SQLite fixes the page size when the first page is written, so it has to be set before any
  // table is made. An empty file must get it just as a new one does.
  EXPECT_EQ(sql_value(file(), "PRAGMA page_size"), "16384");
}

TEST_F(MatchArchiveTest, MigratesAVersionOneFile) {
  // Goes into the SQL below between single quotes, so the JSON must not contain one.
  const std::string match = json::serialize(api_match(5));
  // The first layout has no players table and no columns for accuracy, score per minute or time
  // played; the migration has to fill these from match_json and the player column.
  sql_value(file(),
            "CREATE TABLE matches (player TEXT NOT NULL, match_id TEXT NOT NULL,"
            " start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL,"
            " mode TEXT, map TEXT, result TEXT, kills NUMERIC, deaths NUMERIC, kd_ratio NUMERIC,"
            " score NUMERIC, match_json TEXT NOT NULL, PRIMARY KEY (player, match_id));"
            "INSERT INTO matches VALUES ('P#1', '5', 1600017400, 1600018000, 'war', 'mp_crash',"
            " 'loss', 5, 10, 1.5, 2005, '" +
                match + "');PRAGMA user_version = 1;");
  MatchArchive archive(file());
  EXPECT_FALSE(archive.created());
  EXPECT_EQ(sql_value(file(), "PRAGMA user_version"),
            std::to_string(velmora::tool::kArchiveSchemaVersion));
  EXPECT_EQ(sql_value(file(), "PRAGMA application_id"), std::to_string(0x564C4D52));
  std::vector<ArchivedMatch> rows;
  archive.for_each_match("P#1", [&](const ArchivedMatch& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kills, 5.0);
  EXPECT_EQ(rows[0].score, 2005.0);
  // The numbers the first layout lacked come from the archived JSON.
  EXPECT_EQ(rows[0].accuracy, 0.25);
  EXPECT_EQ(rows[0].score_per_minute, 250.5);
  EXPECT_EQ(rows[0].time_played, 600.0);
  // Version one had no such table, so this key can only come from the match rows.
  EXPECT_EQ(archive.players(), std::vector<std::string>{"P#1"});
  // And the migrated archive takes merges as usual.
  const MergeCounts counts = archive.merge("P#1", history(4, 6));
  EXPECT_TRUE(counts_are(counts, 2, 1, 0)) << counts_text(counts);
  EXPECT_EQ(sql_value(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(MatchArchiveTest, AnArchiveOfAnEarlierVersionIsTakenAndMarked) {
  {
    MatchArchive archive(file());
    archive.merge("P#1", history(1, 3));
  }
  // Versions before the application id wrote none.
  sql_value(file(), "PRAGMA application_id = 0");
  MatchArchive archive(file());
  EXPECT_FALSE(archive.created());
  EXPECT_EQ(archive.count("P#1"), 3);
  // Opening alone sets the mark again; no merge has run since the id was cleared.
  EXPECT_EQ(sql_value(file(), "PRAGMA application_id"), std::to_string(0x564C4D52));
  EXPECT_EQ(archive.merge("P#1", history(3, 4)).added, 1u);
}

// Describes a file that must be refused. A non-empty `sql` wins over `content`, and `reason` is
// only a part of the expected message.
struct BadFileCase {
  const char* name;
  std::string sql;      // run on a new database first, when not empty
  std::string content;  // otherwise the file's bytes
  const char* reason;   // in the message
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class MatchArchiveBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(MatchArchiveBadFile, FailsWithAMessageNamingTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "history.sqlite";
  if (!GetParam().sql.empty()) {
    sql_value(file, GetParam().sql);
  } else {
    std::ofstream(file, std::ios::binary) << GetParam().content;
  }
  // Read after the file is set up and before the archive touches it, so any byte changed by the
  // refused open shows in the comparison at the end.
  const std::string before = velmora::testing::read_file(file);
  try {
    MatchArchive archive(file);
    FAIL() << "opened";
  } catch (const ArchiveError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // Refused as it was: not switched to WAL (bytes 18 and 19 of the header),
  // not migrated, not marked.
  EXPECT_EQ(velmora::testing::read_file(file), before);
  // A switch to WAL could leave its changes in this side file while the main file looks the same.
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));
}

// The tables of the second layout, as an archive of an earlier version has them.
const std::string kVersionTwoTables =
    "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE matches (player TEXT NOT NULL, match_id TEXT NOT NULL,"
    " start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL, match_json TEXT NOT NULL);";

// The application id decides first. Version 9 with the archive's own id is reported as newer, but
// version 9 without an id is simply not an archive. Without an id, a known version number is not
// enough either: the tables of that version must be there. In "damaged header" the length 16 is
// given explicitly, because the string would otherwise end before its NUL; 16 + 4080 makes 4096
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchArchiveBadFile,
    ::testing::Values(
        BadFileCase{"text", "", std::string(4096, 'x'), "not an intact SQLite database"},
        BadFileCase{"damaged header", "",
                    std::string("SQLite format 3\0", 16) + std::string(4080, '\xff'),
                    "not an intact SQLite database"},
        BadFileCase{
            "newer schema",
            kVersionTwoTables + "PRAGMA application_id = 1447841106; PRAGMA user_version = 9;", "",
            "made by a newer version"},
        BadFileCase{"another database", "CREATE TABLE notes (text);", "", "not a match archive"},
        BadFileCase{"another program's id",
                    kVersionTwoTables + "PRAGMA application_id = 1234; PRAGMA user_version = 2;",
                    "", "not a match archive"},
        BadFileCase{"no id and an unknown version", kVersionTwoTables + "PRAGMA user_version = 9;",
                    "", "not a match archive"},
        BadFileCase{"no id and version 2 without the players",
                    "CREATE TABLE matches (player, match_id, start_seconds, end_seconds, "
                    "match_json); PRAGMA user_version = 2;",
                    "", "not a match archive"},
        BadFileCase{"no id and version 1 without the matches",
                    "CREATE TABLE notes (text); PRAGMA user_version = 1;", "",
                    "not a match archive"},
        BadFileCase{"a negative version", "CREATE TABLE notes (text); PRAGMA user_version = -1;",
                    "", "not a match archive"}));

TEST_F(MatchArchiveTest, DirectoryThatDoesNotExistIsNamed) {
  // SQLite creates a missing file but not a missing directory, so the open fails at "no".
  const fs::path missing = dir_.path() / "no" / "history.sqlite";
  try {
    MatchArchive archive(missing);
    FAIL() << "opened";
  } catch (const ArchiveError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
}

TEST_F(MatchArchiveTest, ArchiveLockedTooLongIsReportedAsLocked) {
  { MatchArchive archive(file()); }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock without writing anything. In WAL mode readers carry on,
  // so the archive below still opens and only its merge has to wait.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The short wait keeps the test quick; the merge gives up after about 100 ms.
  MatchArchive archive(file(), std::chrono::milliseconds(100));
  try {
    archive.merge("P#1", history(1, 2));
    ADD_FAILURE() << "merged while locked";
  } catch (const ArchiveError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(file().string()), std::string::npos) << message;
    EXPECT_NE(message.find(" is locked (another velmora-stats run, or an sqlite3 shell, holds it)"),
              std::string::npos)
        << message;
  }
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Once the lock is gone, the same archive merges.
  EXPECT_EQ(archive.merge("P#1", history(1, 2)).added, 2u);
}

// Runs `work` in a child process; returns its pid. The child ends with 0 on
// success and 1 when the work threw.
template <typename Work>
pid_t spawn(Work work) {
  // The child works on a copy of the parent's memory, so `work` may use the fixture and captured
  // references. It leaves through _exit, which runs no destructors: otherwise it would remove the
  // temporary directory that the parent still uses, or go on running the remaining tests.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      work();
    } catch (const std::exception& error) {
      // The parent sees only the status; the reason goes to the test's output.
      std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), error.what());
      status = 1;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  return pid;
}

// Waits for the child and reaps it. A normal end gives its exit code, 0 or more; death by a signal
// gives the negated signal number, so SIGKILL reads as -9 and cannot be confused with an exit
// code.
int exit_status_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The tables are made first and that archive is closed again before the fork, because an SQLite
// connection must not be carried into a child process.
TEST_F(MatchArchiveTest, TwoProcessesMergingAtOnceBothSucceed) {
  { MatchArchive archive(file()); }
  const auto merges = [this](std::int64_t first_id) {
    return [this, first_id] {
      MatchArchive archive(file());
      for (std::int64_t page = 0; page < 30; ++page) {
        // Thirty pages of 20 are 600 ids per process: 0 to 599 and 300 to 899. The overlap of 300
        // is merged by both, so the union is 900.
        const std::int64_t first = first_id + page * 20;
        archive.merge("P#1", history(first, first + 19));
      }
    };
  };
  const pid_t one = spawn(merges(0));
  const pid_t two = spawn(merges(300));
  EXPECT_EQ(exit_status_of(one), 0);
  EXPECT_EQ(exit_status_of(two), 0);
  MatchArchive archive(file());
  EXPECT_EQ(archive.count("P#1"), 900);
}

// Two runs at once on the same players and the same matches, on an archive
// neither has made yet: each match is kept once per player and none is lost.
TEST_P(MatchArchiveOnBoth, TwoProcessesMergingTheSameMatchesOfTheSamePlayersLoseNothing) {
  constexpr std::int64_t kPages = 30;
  // The backwards run takes the pages from last to first and the players in the other order, so
  // the two runs come at the same rows from opposite ends. Each child opens the archive itself,
  // which lets them race to create it.
  const auto merges = [this](bool backwards) {
    return [this, backwards] {
      ArchiveStore& archive = open_archive();
      for (std::int64_t step = 0; step < kPages; ++step) {
        const std::int64_t page = backwards ? kPages - 1 - step : step;
        // Pages of 20 that overlap by 10, so each match comes twice in each run.
        const json::value matches = history(page * 10 + 1, page * 10 + 20);
        for (const char* player : {"P#1", "Q#1"}) {
          archive.merge(backwards ? (player[0] == 'P' ? "Q#1" : "P#1") : player, matches);
        }
      }
    };
  };
  const pid_t one = spawn(merges(false));
  const pid_t two = spawn(merges(true));
  EXPECT_EQ(exit_status_of(one), 0);
  EXPECT_EQ(exit_status_of(two), 0);
  ArchiveStore& archive = open_archive();
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"P#1", "Q#1"}));
  for (const char* player : {"P#1", "Q#1"}) {
    const std::vector<std::string> ids = ids_of(archive, player);
    // Page 0 holds ids 1 to 20 and page 29 holds 291 to 310, so 310 ids in all. The set below has
    // the same size only if no id is listed twice.
    EXPECT_EQ(ids.size(), 310u) << player;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << player;
  }
  EXPECT_EQ(archive.count(), 620);
}

TEST_F(MatchArchiveTest, KillingAMergingProcessNeverCorruptsTheFile) {
  { MatchArchive archive(file()); }
  // Each child merges pages of 50 new matches until it is killed at a moment
  // that moves through the merges; the archive must hold whole pages only.
  // The clock starts once the child has committed its first page, so a slow
  // machine still kills it in the middle of merging, not while it opens.
  for (int round = 0; round < 25; ++round) {
    // The pipe carries one byte from the child to the parent as the sign that the first page is
    // committed.
    int committed[2];
    ASSERT_EQ(::pipe(committed), 0);
    const pid_t child = spawn([this, round, &committed] {
      ::close(committed[0]);
      MatchArchive archive(file());
      for (std::int64_t page = 0;; ++page) {
        // Gives every page ids of its own: round 2, page 3 starts at 2003 * 50 = 100150. Rounds
        // stay apart as long as a child merges fewer than 1000 pages. With no id repeated, each
        // committed page adds exactly 50 rows.
        const std::int64_t first = (round * 1000 + page) * 50;
        archive.merge("P#1", history(first, first + 49));
        if (page == 0) {
          const char done = 1;
          // If the write fails, the child returns and ends with 0, and the checks on the read and
          // on the exit status both report it.
          if (::write(committed[1], &done, 1) != 1) return;
          ::close(committed[1]);
        }
      }
    });
    ::close(committed[1]);
    char done = 0;
    // The parent has closed its own write end, so a child that dies early makes this read return 0
    // instead of blocking for good.
    EXPECT_EQ(::read(committed[0], &done, 1), 1) << "the child committed no page";
    ::close(committed[0]);
    // The delays lie between 5 and 44 ms: round 0 waits 5, round 1 waits 12, round 6 waits 5 + 42
    // % 40 = 7. As 7 and 40 share no factor, the 25 rounds all have different delays.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + (round * 7) % 40));
    ::kill(child, SIGKILL);
    // Also proves that the child was still merging when the signal came; one that had ended by
    // itself would give 0 or 1.
    EXPECT_EQ(exit_status_of(child), -SIGKILL);
  }
  EXPECT_EQ(sql_value(file(), "PRAGMA integrity_check"), "ok");
  MatchArchive archive(file());
  // Every round waited for one committed page, so at least 1250 matches must have survived the
  // kills.
  EXPECT_GE(archive.count("P#1"), 25 * 50);
  // A remainder would mean that part of a merge was kept, so merge has to commit its page as one
  // transaction.
  EXPECT_EQ(archive.count("P#1") % 50, 0);
}

}  // namespace
