/*
 * Runs write_report end to end on a temporary data folder, then checks the printed line, the page,
 * the CSV and which files exist afterwards. A test first puts its input in place, with archive()
 * for the match archive or write_file for the JSON files, and only then calls write_report, which
 * reads whatever the folder holds at that moment. The helpers that cut one player's part out of
 * the page keep an assertion from being met by another player's text. Failure cases also check
 * that nothing was written.
 */
#include "tool/report/report_command.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// A history record of `count` won matches of 10 kills and 5 deaths.
boost::json::value history(int count) {
  // Match i gets id 1000 + i and a time i hours after 1700000000, so a higher id is a newer match.
  // The ids start at 1000 for whoever is archived: players given 3 and 2 matches share 1000 and
  // 1001, which the lobby test relies on.
  std::string matches;
  for (int i = 0; i < count; ++i) {
    if (!matches.empty()) matches += ",";
    const std::string end = std::to_string(1700000000 + i * 3600);
    matches += R"({"matchID": ")" + std::to_string(1000 + i) + R"(", "utcStartSeconds": )" + end +
               R"(, "utcEndSeconds": )" + end +
               R"(, "mode": "war", "map": "mp_crash", "result": "win",
                  "player": {"loadouts": [{"primaryWeapon": {"name": "iw8_ar_mike4"}}]},
                  "playerStats": {"kills": 10, "deaths": 5, "kdRatio": 2.0}})";
  }
  return parse_json(R"({"status": "success", "data": {"matches": [)" + matches + "]}}");
}

// The matches in the CSV: its newlines less the one of the header row. An empty file wraps around
// to the largest std::size_t, so it fails an equality check instead of passing as 0.
std::size_t csv_rows(const fs::path& csv) {
  const std::string text = read_file(csv);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
}

// GoogleTest builds a new fixture for each test, so the folder and the output stream start empty.
// SetUp makes the stats folder but no archive in it; history.sqlite appears only once a test calls
// archive() or a command creates it.
class ReportCommand : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(stats()); }
  fs::path stats() const { return dir_.path() / "stats"; }
  void archive(std::string_view player, int count) {
    // The MatchArchive is a temporary that is gone at the end of the statement, so no test object
    // still holds the file when write_report opens it.
    MatchArchive(stats() / "history.sqlite").merge(player, history(count));
  }

  TempDir dir_;
  std::ostringstream out_;
};

TEST_F(ReportCommand, OnePlayerOrEveryPlayer) {
  archive("Kestrel#4820175", 3);
  archive("Osprey#1", 2);
  // Asked for in lower case, the player is still found, and the line shows the spelling of the
  // archive rather than the one typed.
  write_report("kestrel#4820175", stats(), out_);
  EXPECT_EQ(out_.str(), "Report of Kestrel#4820175 and 3 matches written to " +
                            (stats() / "report.html").string() + " and " +
                            (stats() / "matches.csv").string() + ".\n");
  EXPECT_EQ(csv_rows(stats() / "matches.csv"), 3u);

  // Drops the first report's line, so that the next check reads the second line alone.
  out_.str("");
  write_report(std::nullopt, stats(), out_);
  EXPECT_NE(out_.str().find("Report of 2 players and 5 matches"), std::string::npos) << out_.str();
  // A row per player and match: 3 + 2 = 5, although the ids 1000 and 1001 are in both histories.
  EXPECT_EQ(csv_rows(stats() / "matches.csv"), 5u);
  const std::string page = read_file(stats() / "report.html");
  EXPECT_NE(page.find("Osprey#1"), std::string::npos);
  // The loadouts of the archived matches count per weapon.
  EXPECT_NE(page.find("Weapons of the loadouts of Kestrel#4820175"), std::string::npos);
}

// The part of `page` from the first `from` to the next `to`.
std::string part_of(const std::string& page, const std::string& from, const std::string& to) {
  // A missing `from` gives an empty string, in which later searches find nothing and fail. A
  // missing `to` is no error: the length becomes huge and substr stops at the end of the page.
  const std::size_t start = page.find(from);
  if (start == std::string::npos) return {};
  return page.substr(start, page.find(to, start) - start);
}

TEST_F(ReportCommand, EachPlayerSeesTheArchivedLobbyOfASharedMatchFromTheirOwnRow) {
  archive("Kestrel#4820175", 3);
  archive("Osprey#1", 2);
  // The lobby belongs to 1001, a match both players have. Its rows spell the names unlike the
  // archive keys, "kestrel" even without a number, so each player's own row has to be found by
  // more than an exact comparison.
  MatchArchive(stats() / "history.sqlite")
      .add_lobby({}, "1001", 1700000000, parse_json(R"({"status": "success", "data": {
        "allPlayers": [
          {"matchID": "1001", "player": {"team": "axis", "username": "<i>Rival</i>"},
           "playerStats": {"kills": 30, "score": 3000}},
          {"matchID": "1001", "player": {"team": "allies", "username": "kestrel", "uno": "77"},
           "playerStats": {"kills": 10, "score": 900}},
          {"matchID": "1001", "player": {"team": "allies", "username": "osprey#1"},
           "playerStats": {"kills": 3, "score": 1000}}]}})"));
  write_report(std::nullopt, stats(), out_);
  const std::string page = read_file(stats() / "report.html");
  const std::string kestrel =
      part_of(page, "class=\"player\" data-player=\"Kestrel#4820175\"", "</section>");
  // Osprey is player 1 of the page because the player with more matches, here Kestrel with 3
  // against 2, comes first as player 0. Osprey's newest match is 1001 itself, hence lobby 0 in the
  // id below.
  const std::string osprey =
      part_of(page, "class=\"player\" data-player=\"Osprey#1\"", "</section>");
  ASSERT_FALSE(kestrel.empty());
  ASSERT_FALSE(osprey.empty());
  EXPECT_NE(kestrel.find("Against the lobby"), std::string::npos);
  // Kestrel's newest match (1002) has no lobby; 1001 is the second newest.
  const std::string kestrels_board = part_of(kestrel, "id=\"all-player-0-lobby-1\"", "</details>");
  const std::string ospreys_board = part_of(osprey, "id=\"all-player-1-lobby-0\"", "</details>");
  // The own row, marked, is each one's own, wherever the team's scores put it.
  EXPECT_NE(part_of(kestrels_board, "<tr class=\"own\">", "</tr>").find("<strong>kestrel</strong>"),
            std::string::npos)
      << kestrels_board;
  EXPECT_NE(part_of(ospreys_board, "<tr class=\"own\">", "</tr>").find("<strong>osprey#1</strong>"),
            std::string::npos)
      << ospreys_board;
  EXPECT_NE(kestrels_board.find("&lt;i&gt;Rival&lt;/i&gt;"), std::string::npos);
  // Searches the whole page, not just the board, so that a copy of the name left unescaped in
  // another part fails too.
  EXPECT_EQ(page.find("<i>Rival"), std::string::npos);
  // Each one's squad mate is the other.
  EXPECT_NE(part_of(kestrel, "panel scroll squads", "</table>").find("<td>osprey#1</td>"),
            std::string::npos);
  // Both are on the "allies" team of the lobby, while the rival is on "axis". The mate is shown
  // under the name of the lobby row, not under the archive key.
  EXPECT_NE(part_of(osprey, "panel scroll squads", "</table>").find("<td>kestrel</td>"),
            std::string::npos);
}

TEST_F(ReportCommand, MissingArchiveGivesTheEmptyPageWithoutCreatingOne) {
  write_report(std::nullopt, stats(), out_);
  EXPECT_NE(out_.str().find("0 matches"), std::string::npos) << out_.str();
  EXPECT_TRUE(fs::exists(stats() / "report.html"));
  EXPECT_FALSE(fs::exists(stats() / "history.sqlite"));
}

// One rule for a named player the archive does not hold, whether there is an
// archive, or even a data folder: an error that says what to do.
TEST_F(ReportCommand, ANamedPlayerTheArchiveDoesNotHoldIsAnErrorWhereverItIsAsked) {
  // The loop covers a folder that exists without an archive and one that does not exist at all;
  // both must fail with the same message.
  const fs::path no_folder = dir_.path() / "missing";
  for (const fs::path& folder : {stats(), no_folder}) {
    try {
      write_report("Kestrel#4820175", folder, out_);
      // ADD_FAILURE records the failure and goes on, whereas FAIL would leave the test before the
      // second folder is tried.
      ADD_FAILURE() << "reported a player with no matches in " << folder;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what())
                    .find("holds no matches of Kestrel#4820175; fetch or "
                          "backfill that player first"),
                std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(fs::exists(folder / "report.html")) << folder;
    EXPECT_FALSE(fs::exists(folder / "history.sqlite")) << folder;
  }
  // Looking up the named player must come before making the output folder, or a failed report
  // would leave an empty folder behind.
  EXPECT_FALSE(fs::exists(no_folder));
}

TEST_F(ReportCommand, WithoutADataFolderTheEmptyPageIsWrittenInANewOne) {
  const fs::path folder = dir_.path() / "missing";
  // Without a named player the same missing folder is no error: it is made for the page, still
  // without an archive in it.
  write_report(std::nullopt, folder, out_);
  EXPECT_NE(out_.str().find("0 matches"), std::string::npos) << out_.str();
  EXPECT_TRUE(fs::exists(folder / "report.html"));
  EXPECT_FALSE(fs::exists(folder / "history.sqlite"));
}

TEST_F(ReportCommand, ANameWithItsNumberFindsTheHistoryTakenOverWithoutIt) {
  // An earlier version's match_info.json names its player without the #number.
  write_file(stats() / "match_info.json", velmora::testing::made_up_history_text(1, 4));
  // The full name is not in the history, so the name without its number is tried, and the line
  // then shows the archive's own key, "Kestrel".
  write_report("Kestrel#4820175", stats(), out_);
  EXPECT_NE(out_.str().find("Report of Kestrel and 4 matches"), std::string::npos) << out_.str();
  // Another number is another account: its own name with a number never matches.
  archive("Osprey#1", 2);
  // Falling back drops the number, it does not ignore it: "Osprey#2" may match a plain "Osprey"
  // but not "Osprey#1".
  EXPECT_THROW(write_report("Osprey#2", stats(), out_), std::runtime_error);
}

TEST_F(ReportCommand, TheFirstUseTakesOverARawMatchInfo) {
  write_file(stats() / "match_info.json", velmora::testing::made_up_history_text(1, 4));
  write_report("", stats(), out_);
  EXPECT_EQ(csv_rows(stats() / "matches.csv"), 4u);
  // Opened again on its own, the archive holds the four matches, so they were stored and not just
  // read for this report. A raw match_info.json is thus a case where reporting does create
  // history.sqlite.
  EXPECT_EQ(MatchArchive(stats() / "history.sqlite").count(), 4);
}

// Runs SQL on the file with SQLite itself.
void execute_sql(const fs::path& file, const std::string& sql) {
  // The helper returns void because ASSERT_EQ needs that. A failed open ends this helper but not
  // the test that called it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(ReportCommand, LeavesTheArchiveFileAsItWas) {
  archive("Kestrel#4820175", 3);
  // As another program may have left it: out of WAL mode.
  execute_sql(stats() / "history.sqlite", "PRAGMA journal_mode = DELETE");
  const std::string before = read_file(stats() / "history.sqlite");
  write_report(std::nullopt, stats(), out_);
  EXPECT_EQ(csv_rows(stats() / "matches.csv"), 3u);
  EXPECT_EQ(read_file(stats() / "history.sqlite"), before);
  EXPECT_FALSE(fs::exists(stats() / "history.sqlite-wal"));
}

TEST_F(ReportCommand, FailuresSayWhatIsMissing) {
  archive("Kestrel#4820175", 1);
  try {
    write_report("Nobody#1", stats(), out_);
    FAIL() << "reported a player with no matches";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("holds no matches of Nobody#1"), std::string::npos);
  }
  // The archive exists and holds another player here, yet the unknown name still stops the report
  // before any page is written.
  EXPECT_FALSE(fs::exists(stats() / "report.html"));
}

// The lifetime part of `player` in the page.
std::string lifetime_of(const std::string& page, const std::string& player) {
  // The part ends where the next player's lifetime block begins; searching from start + 1 keeps
  // the block from finding itself. For the last block it runs on to the end of the page.
  const std::size_t start = page.find("<div class=\"lifetime\" data-player=\"" + player + "\">");
  if (start == std::string::npos) return {};
  return page.substr(start, page.find("<div class=\"lifetime\"", start + 1) - start);
}

TEST_F(ReportCommand, StatisticsGoToTheirOwnPlayerOnly) {
  archive("Kestrel#4820175", 2);
  archive("Osprey#1", 2);
  // The username differs from the archive key "Osprey#1" only in case and must still be matched to
  // it. The ratio expected below is 300 / 100 = 3.00.
  write_file(stats() / "stats.json",
             R"({"status": "success", "data": {"username": "OSPREY#1", "lifetime": {"all":
                 {"properties": {"kills": 300, "deaths": 100}}}}})");
  write_report(std::nullopt, stats(), out_);
  const std::string page = read_file(stats() / "report.html");
  EXPECT_NE(lifetime_of(page, "Osprey#1").find("data-field=\"lifetime-kd\">3.00<"),
            std::string::npos);
  // Whoever was fetched last is not everybody: Kestrel has no statistics.
  const std::string kestrel = lifetime_of(page, "Kestrel#4820175");
  EXPECT_NE(kestrel.find("lifetime-note"), std::string::npos) << kestrel;
  EXPECT_EQ(kestrel.find("lifetime-kd"), std::string::npos) << kestrel;
}

// Warzone statistics in stats.json ("type": "wz") are Warzone's lifetime, never
// shown as the player's multiplayer lifetime.
TEST_F(ReportCommand, WarzoneStatisticsGoToTheWarzoneLifetime) {
  archive("Kestrel#4820175", 2);
  write_file(stats() / "stats.json",
             R"({"status": "success", "data": {"username": "Kestrel#4820175", "title": "mw",
                 "type": "wz", "lifetime": {"all": {"properties": {"kills": 300, "deaths": 100,
                 "wins": 4, "gamesPlayed": 40}}}}})");
  write_report(std::nullopt, stats(), out_);
  const std::string page = read_file(stats() / "report.html");
  const std::string multiplayer = lifetime_of(page, "Kestrel#4820175");
  EXPECT_NE(multiplayer.find("lifetime-note"), std::string::npos) << multiplayer;
  // 300 kills by 100 deaths would show as 3.00 here if the type were ignored and the figures taken
  // for multiplayer ones.
  EXPECT_EQ(multiplayer.find("3.00"), std::string::npos) << multiplayer;
  // The search for the Warzone part starts at the lifetime section, so an earlier part with the
  // same marker is not taken. If the section is missing, the inner find gives npos, the outer one
  // does too, and the assertion below stops the test.
  const std::size_t warzone = page.find("data-part=\"warzone\"", page.find("id=\"lifetime\""));
  ASSERT_NE(warzone, std::string::npos);
  EXPECT_NE(page.find("data-field=\"wz-lifetime-kd\">3.00<", warzone), std::string::npos);
  EXPECT_NE(page.find("data-field=\"wz-lifetime-wins\">4<", warzone), std::string::npos);
}

TEST_F(ReportCommand, UnreadableStatisticsLeaveOutOnlyTheLifetimePart) {
  archive("Kestrel#4820175", 2);
  // Broken JSON must not make write_report throw: the lifetime part turns into its note and both
  // matches still reach the CSV.
  write_file(stats() / "stats.json", "{ not json");
  write_report(std::nullopt, stats(), out_);
  const std::string page = read_file(stats() / "report.html");
  EXPECT_NE(page.find("lifetime-note"), std::string::npos);
  EXPECT_EQ(csv_rows(stats() / "matches.csv"), 2u);
}

}  // namespace
}  // namespace velmora::tool
