/*
 * Checks the CSV export against rows written out by hand. Most tests start from full_match, change
 * the fields they are about and compare whole lines, so that a shifted or missing column shows up
 * as well. The lines helper splits the text at CRLF and checks that the last row is ended too.
 * csv_field is also tested alone, because the export adds an apostrophe to some texts and
 * csv_field does not.
 */
#include "tool/report/match_csv.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;

// Splits at CRLF only, so a single line feed inside a quoted field stays in its row. A CRLF inside
// a field would split it, which is why no test puts one there.
std::vector<std::string> lines(const std::string& csv) {
  std::vector<std::string> result;
  std::size_t from = 0;
  for (std::size_t end; (end = csv.find("\r\n", from)) != std::string::npos; from = end + 2) {
    result.push_back(csv.substr(from, end - from));
  }
  EXPECT_EQ(from, csv.size()) << "text after the last CRLF";
  return result;
}

// Title, mode type and placement keep their defaults, which is why the rows expected from it end
// in "mw,".
ArchivedMatch full_match() {
  ArchivedMatch m;
  m.player = "Kestrel#4820175";
  m.match_id = "8190339312470718291";
  m.start_seconds = 1614574800;  // 2021-03-01 05:00:00 UTC
  m.end_seconds = 1614575400;
  m.mode = "war";
  m.map = "mp_crash";
  m.result = "win";
  m.kills = 20;
  m.deaths = 6;
  m.api_kd_ratio = 3.33;
  m.score = 3150;
  m.score_per_minute = 315;
  m.accuracy = 0.2236;
  m.damage_done = 2450;
  m.damage_taken = 900;
  m.headshots = 4;
  m.assists = 3;
  return m;
}

// The later match is passed first, so the order of the rows shows the sorting. The 3.3333 beside
// 3.33 shows that kd is worked out from 20 kills and 6 deaths, not copied from the API's value.
TEST(MatchesCsv, WritesAHeaderAndOneRowPerMatch) {
  ArchivedMatch sparse;
  sparse.player = "Kestrel#4820175";
  sparse.match_id = "1";
  sparse.start_seconds = 1614574700;
  EXPECT_THAT(
      lines(matches_csv(std::vector{full_match(), sparse})),
      ElementsAre(
          "player,match_id,start_utc,duration_seconds,mode,map,result,kills,deaths,kd,"
          "api_kd_ratio,score,score_per_minute,accuracy,damage_done,damage_taken,headshots,assists,"
          "title,placement",
          // Unknown parts are empty fields; the earlier match comes first.
          "Kestrel#4820175,1,2021-03-01T04:58:20Z,,,,,,,,,,,,,,,,mw,",
          "Kestrel#4820175,8190339312470718291,2021-03-01T05:00:00Z,600,Team Deathmatch,"
          "Crash,win,20,6,3.3333,3.33,3150,315,0.2236,2450,900,4,3,mw,"));
}

// A mode without a display name is written as it stands. The first search begins with the CRLF of
// the header, which ties the quoted player to the start of the row.
TEST(MatchesCsv, QuotesFieldsThatNeedIt) {
  ArchivedMatch m = full_match();
  m.player = "Say \"hi\", <b>";
  m.map = "line\nbreak";
  m.mode = "not_in_the_table";
  const std::string csv = matches_csv(std::vector{m});
  EXPECT_NE(csv.find("\r\n\"Say \"\"hi\"\", <b>\",8190339312470718291,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",not_in_the_table,\"line\nbreak\",win,"), std::string::npos) << csv;
}

// Players "a" and "b" test the first key, starts 10 and 20 the second, and ids "10" and "9" the
// third, which compares as text.
TEST(MatchesCsv, OrdersByPlayerThenStartThenMatchId) {
  std::vector<ArchivedMatch> matches(4, full_match());
  matches[0].player = "b";
  matches[1].player = "a";
  matches[1].start_seconds = 20;
  matches[2].player = "a";
  matches[2].start_seconds = 10;
  matches[2].match_id = "9";
  matches[3].player = "a";
  matches[3].start_seconds = 10;
  matches[3].match_id = "10";
  // Each key is the player and match id. The search for a comma starts at index 2, past the one
  // after a one-letter player: "a,10,..." gives "a,10", while the header gives "player".
  std::vector<std::string> keys;
  for (const std::string& line : lines(matches_csv(matches)))
    keys.push_back(line.substr(0, line.find(",", 2)));
  EXPECT_THAT(
      keys, ElementsAre("player", "a,10", "a,9", "a,8190339312470718291", "b,8190339312470718291"));
}

// A carriage return alone is enough for quotes; spaces and bytes outside ASCII are not.
TEST(CsvField, QuotesOnlyWhenNeeded) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"cr\r", "\"cr\r\""},
      {"Çà ü 日本", "Çà ü 日本"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.expected) << c.text;
}

// The same text goes into all five free text columns, so one that skipped the apostrophe would
// fail. "\rx" gets quotes as well because of its carriage return, while "\tx" gets the apostrophe
// alone.
TEST(MatchesCsv, TextsThatSpreadsheetsTakeForFormulasGetAnApostrophe) {
  struct Case {
    const char* text;
    const char* cell;  // as the CSV writes it
  };
  const std::vector<Case> cases = {
      {"=HYPERLINK(\"http://example.test\")", "\"'=HYPERLINK(\"\"http://example.test\"\")\""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    ArchivedMatch m = full_match();
    m.player = c.text;
    m.match_id = c.text;
    m.mode = c.text;
    m.map = c.text;
    m.result = c.text;
    const std::vector<std::string> rows = lines(matches_csv(std::vector{m}));
    // Stops the test before rows[1] is read when there is no such row.
    ASSERT_EQ(rows.size(), 2u) << c.text;
    const std::string cell = c.cell;
    EXPECT_EQ(rows[1], cell + "," + cell + ",2021-03-01T05:00:00Z,600," + cell + "," + cell + "," +
                           cell + ",20,6,3.3333,3.33,3150,315,0.2236,2450,900,4,3,mw,")
        << c.text;
  }
}

// A leading minus gets no apostrophe in a number column, as the field would then be text to a
// spreadsheet. The K/D follows the changed kills: -3 / 6 = -0.5.
TEST(MatchesCsv, NumbersStayNumbers) {
  ArchivedMatch m = full_match();
  m.kills = -3;
  m.score = -150.5;
  m.damage_done = 1e21;
  EXPECT_EQ(lines(matches_csv(std::vector{m}))[1],
            "Kestrel#4820175,8190339312470718291,2021-03-01T05:00:00Z,600,Team Deathmatch,Crash,"
            "win,-3,6,-0.5,3.33,-150.5,315,0.2236,1e+21,900,4,3,mw,");
}

TEST(MatchesCsv, TimesThatAreNoTimeStillMakeARow) {
  // Rows as earlier versions could store them: the int64 limits (NaN became
  // the lowest) and before the year 1.
  ArchivedMatch m = full_match();
  // The two limits lie 2^64 - 1 seconds apart, more than an int64 holds, and the duration must
  // still come out as 18446744073709551615. The lowest start also puts this row first.
  m.start_seconds = std::numeric_limits<std::int64_t>::min();
  m.end_seconds = std::numeric_limits<std::int64_t>::max();
  ArchivedMatch early = full_match();
  early.match_id = "2";
  // -62167219200 is the start of the year 0, and one day less falls in the year before. The text
  // then begins with a minus, so this start_utc gets an apostrophe.
  early.start_seconds = -62167219200 - 86400;  // in the year -1, written with its minus
  EXPECT_THAT(
      lines(matches_csv(std::vector{m, early})),
      ElementsAre(::testing::_,
                  "Kestrel#4820175,8190339312470718291,?,18446744073709551615,"
                  "Team Deathmatch,Crash,win,20,6,3.3333,3.33,3150,315,0.2236,2450,900,4,3,mw,",
                  ::testing::StartsWith("Kestrel#4820175,2,'-")));
}

// The column count is fixed here so that a change to the header is a deliberate one.
TEST(MatchesCsv, HasOnlyTheHeaderForNoMatches) {
  EXPECT_EQ(lines(matches_csv({})).size(), 1u);
  EXPECT_EQ(match_csv_columns().size(), 20u);
}

// The last two columns of the only row of `match`.
std::string title_and_placement(const ArchivedMatch& match) {
  // at(1) throws when the match made no row, instead of reading past the end.
  const std::string row = lines(matches_csv(std::vector{match})).at(1);
  std::size_t at = row.size();
  // Steps back over two commas from the end of the row: "...,3,mw," leaves "mw,". This holds as
  // long as neither field contains a comma.
  for (int commas = 0; commas < 2; ++commas) at = row.rfind(',', at - 1);
  return row.substr(at + 1);
}

// Only a positive whole number that fits the integer type is written as a place, so 1e300 leaves
// the field empty just as 2.5 does.
TEST(MatchesCsv, WritesTheTitleAsTheCommandLineNamesItAndTheWarzonePlace) {
  struct Case {
    const char* title;
    const char* mode_type;
    std::optional<double> placement;
    const char* expected;  // the title and placement fields
  };
  const std::vector<Case> cases = {
      {"mw", "mp", std::nullopt, "mw,"},
      {"mw", "wz", 1, "wz,1"},
      {"mw", "wz", 37, "wz,37"},
      {"mw2", "wz2", 150, "wz2,150"},
      {"mw2", "mp", std::nullopt, "mw2,"},
      {"cw", "mp", std::nullopt, "cw,"},
      {"vg", "mp", std::nullopt, "vg,"},
      // No place a team ends at: left empty.
      {"mw", "wz", 0, "wz,"},
      {"mw", "wz", -3, "wz,"},
      {"mw", "wz", 2.5, "wz,"},
      {"mw", "wz", std::numeric_limits<double>::quiet_NaN(), "wz,"},
      {"mw", "wz", std::numeric_limits<double>::infinity(), "wz,"},
      {"mw", "wz", 1e300, "wz,"},
      // A pair no fetch makes keeps both parts; a formula stays text.
      {"mw", "zm", std::nullopt, "mw/zm,"},
      {"=1+1", "mp", std::nullopt, "'=1+1,"},
  };
  for (const Case& c : cases) {
    ArchivedMatch m = full_match();
    m.title = c.title;
    m.mode_type = c.mode_type;
    m.placement = c.placement;
    EXPECT_EQ(title_and_placement(m), c.expected)
        << c.title << "/" << c.mode_type << " " << c.placement.value_or(-1);
  }
}

}  // namespace
}  // namespace velmora::tool
