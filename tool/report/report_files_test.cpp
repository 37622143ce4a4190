/*
 * Checks write_report_files and report_line without an archive or a command line: made-up matches
 * and snapshots go in, and the two files, the summary and the printed line are compared. Times are
 * passed in as fixed epoch seconds, so the page does not depend on the clock. The Warzone test
 * renders the page twice, with and without those matches, and compares the multiplayer sections of
 * the two.
 */
#include "tool/report/report_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/made_up_matches.hpp"
#include "tests/support/process.hpp"
#include "tool/store/files.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Built from the source directory, so the test finds the file whatever directory it is run from.
const std::filesystem::path kDemoStats =
    std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "stats.json";

// Counts newlines, so a last line without one is left out.
std::size_t lines(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n';
  return count;
}

TEST(WriteReportFiles, WritesThePageAndTheCsv) {
  testing::TempDir dir;
  const std::vector<ArchivedMatch> archive = testing::report_test_archive(1796334000);
  const boost::json::value stats = read_json_file(kDemoStats);
  const ReportSummary summary =
      write_report_files(archive, {{"Kestrel#4820175", {testing::snapshot_of(stats, 1796330000)}}},
                         dir.path(), 1796337600);
  EXPECT_EQ(summary.page, dir.path() / "report.html");
  EXPECT_EQ(summary.csv, dir.path() / "matches.csv");
  EXPECT_EQ(summary.matches, 451u);
  EXPECT_THAT(summary.players, ElementsAre("Kestrel#4820175", "Rook#7730541",
                                           testing::kMarkupPlayer, "Solo#1000001"));
  // 451 matches, a line each, and the header make 452.
  EXPECT_EQ(lines(testing::read_file(summary.csv)), 452u);
  const std::string page = testing::read_file(summary.page);
  EXPECT_THAT(page, HasSubstr("data-field=\"lifetime-kills\">34,673<"));
  // The time passed as made_at: 1796337600 is 20790 whole days, which gives 2026-12-03, and 81600
  // seconds, which is 22:40.
  EXPECT_THAT(page, HasSubstr("2026-12-03 22:40 UTC"));
  // Nothing but the two files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  EXPECT_EQ(report_line(summary), "Report of 4 players and 451 matches written to " +
                                      summary.page.string() + " and " + summary.csv.string() + ".");
}

// The section of a player's multiplayer matches in the view of all matches,
// without the ids of its charts (they count every chart before them).
std::string multiplayer_section(const std::string& page, const std::string& player) {
  // Starts at the view of all matches, so that the player's section in an earlier view is not
  // taken. Without that view the second search starts at npos and finds nothing either.
  const std::size_t view = page.find("<div class=\"view\" data-range=\"all\"");
  const std::size_t start = page.find("class=\"player\" data-player=\"" + player + "\"", view);
  if (view == std::string::npos || start == std::string::npos) return "(no section)";
  const std::string section = page.substr(start, page.find("</section>", start) - start);
  // Chart ids count the charts before; the ids of the section's rows (and the
  // links to them) hold the player's place among the players of the page.
  return std::regex_replace(std::regex_replace(section, std::regex("data-chart=\"c[0-9]+\""), ""),
                            std::regex("all-player-[0-9]+-match-"), "all-player-match-");
}

TEST(WriteReportFiles, WarzoneMatchesChangeNoMultiplayerFigure) {
  const std::vector<ArchivedMatch> multiplayer = testing::report_test_archive(1796334000);
  const std::vector<ArchivedMatch> both = testing::report_test_archive_with_warzone(1796334000);
  // The file names are fixed, so each report needs a folder of its own or the second would replace
  // the first.
  testing::TempDir without, with;
  const ReportSummary alone = write_report_files(multiplayer, {}, without.path(), 1796337600);
  const ReportSummary summary = write_report_files(both, {}, with.path(), 1796337600);
  EXPECT_EQ(summary.matches, both.size());
  // The CSV, unlike the multiplayer sections, does grow with the Warzone matches: a line for each
  // match of either kind and one for the header.
  EXPECT_EQ(lines(testing::read_file(summary.csv)), both.size() + 1);
  const std::string page = testing::read_file(summary.page);
  const std::string page_alone = testing::read_file(alone.page);
  for (const std::string player : {"Kestrel#4820175", "Rook#7730541", "Solo#1000001"}) {
    EXPECT_EQ(multiplayer_section(page, player), multiplayer_section(page_alone, player)) << player;
  }
  // Two missing sections would both read "(no section)" and compare equal above; this makes sure
  // that a real one was compared for Kestrel.
  EXPECT_THAT(multiplayer_section(page, "Kestrel#4820175"),
              HasSubstr("data-field=\"matches\">300<"));
  // The player of Warzone matches only has no multiplayer section.
  EXPECT_EQ(multiplayer_section(page, "Dropper#5550001"), "(no section)");
  EXPECT_THAT(page, HasSubstr("class=\"wz-player\" data-player=\"Dropper#5550001\""));
}

TEST(WriteReportFiles, APlayerWithoutSnapshotsGetsANote) {
  // The snapshots are filed under "Other#2", who has no matches. They must not be shown for
  // Solo#1, nor make "Other#2" a second player, which is why the line below names one player and
  // says "match" in the singular.
  testing::TempDir dir;
  const ReportSummary summary = write_report_files(
      testing::made_up_matches("Solo#1", 1, 1796334000, 1),
      {{"Other#2", {testing::snapshot_of(read_json_file(kDemoStats), 1796330000)}}}, dir.path(), 0);
  EXPECT_THAT(testing::read_file(summary.page), HasSubstr("data-field=\"lifetime-note\""));
  EXPECT_EQ(report_line(summary), "Report of Solo#1 and 1 match written to " +
                                      summary.page.string() + " and " + summary.csv.string() + ".");
}

TEST(ReportLine, ShowsAServersControlBytesEscaped) {
  // ESC ]2; up to BEL is the sequence that sets a terminal's title, so printed raw it would act on
  // the terminal. The expected text has a backslash, an x and two hex digits in place of each
  // control byte.
  ReportSummary summary{"stats/report.html", "stats/matches.csv", {"\x1b]2;TITLE\x07Rook#1"}, 3};
  EXPECT_EQ(report_line(summary),
            "Report of \\x1b]2;TITLE\\x07Rook#1 and 3 matches written to stats/report.html and "
            "stats/matches.csv.");
}

TEST(WriteReportFiles, FailsNamingTheFile) {
  testing::TempDir dir;
  const std::filesystem::path missing = dir.path() / "no such directory";
  try {
    // Unlike write_report, write_report_files does not make a missing folder. Even an empty report
    // has to write its files, so it fails here, and the error names the page, the first of the
    // two.
    write_report_files({}, {}, missing, 0);
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("report.html"));
  }
}

}  // namespace
}  // namespace velmora::tool
