// End-to-end tests of the beautify commands of velmora-stats: --clean_stats_data,
// --clean_match_data and --clean, on fixture files checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tool/store/directory_lock.hpp"
#include "tool/store/json_format.hpp"

namespace velmora::testing {
namespace {

// Found from the path this source was compiled under, so the source tree must still be there when
// the tests run.
const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path() / "fixtures" / "beautify";

// The fixtures hold LF line breaks; the tool writes the platform's.
std::string with_platform_line_endings(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out.append(velmora::tool::kPlatformLineEnding);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The fixture as stored: the input of a run, and what a file must still hold when the run had no
// business with it.
std::string fixture(const std::string& name) { return read_file(kFixtures / name); }

// What a file must hold after the tool has written it. Comparing a written file with fixture()
// instead would fail where the platform's line ending is not LF.
std::string expected_fixture(const std::string& name) {
  return with_platform_line_endings(fixture(name));
}

// "stats/stats.json" with the platform's separator.
std::string shown_path(const std::string& filename) {
  return (std::filesystem::path("stats") / filename).string();
}

// The whole line with its line break, so that tests can compare all of the output and join the
// messages of several steps.
const std::string kStatsMessage = "Keys sorted and replaced in " + shown_path("stats.json") + ".\n";
const std::string kMatchMessage = "Keys replaced in " + shown_path("match_info.json") + ".\n";

// Gives each test its own temporary directory and runs the binary there with a single option. The
// data files lie in its "stats" directory, which is the one the tool works in.
class Beautify : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) const { return dir_.path() / "stats" / name; }
  void put(const std::string& name, const std::string& content) const {
    write_file(file(name), content);
  }
  std::string content(const std::string& name) const { return read_file(file(name)); }
  RunResult run(const std::string& option) const { return run_binary({option}, dir_.path()); }

  TempDir dir_;
};

TEST_F(Beautify, CleanStatsDataRewritesOnlyTheStatistics) {
  // Both spellings must do the same. The files are put anew in each round, since the first round
  // leaves stats.json beautified.
  for (const std::string option : {"--clean_stats_data", "-csd"}) {
    put("stats.json", fixture("stats.json"));
    put("match_info.json", fixture("match_info.json"));
    const RunResult result = run(option);
    EXPECT_EQ(result.exit_code, 0) << option << ": " << result.err;
    EXPECT_EQ(result.out, kStatsMessage) << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(content("stats.json"), expected_fixture("stats_beautified.json")) << option;
    // Compared with the stored fixture, not the expected one: the match history must not even have
    // its line breaks rewritten.
    EXPECT_EQ(content("match_info.json"), fixture("match_info.json")) << option;
  }
}

TEST_F(Beautify, CleanMatchDataRewritesOnlyTheMatchHistory) {
  for (const std::string option : {"--clean_match_data", "-cmd"}) {
    put("stats.json", fixture("stats.json"));
    put("match_info.json", fixture("match_info.json"));
    const RunResult result = run(option);
    EXPECT_EQ(result.exit_code, 0) << option << ": " << result.err;
    EXPECT_EQ(result.out, kMatchMessage) << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(content("match_info.json"), expected_fixture("match_info_beautified.json")) << option;
    EXPECT_EQ(content("stats.json"), fixture("stats.json")) << option;
  }
}

// A beautified file is valid input: the second run succeeds, prints the same message and neither
// renders a text again nor changes the order.
TEST_F(Beautify, SecondRunLeavesTheFilesUnchanged) {
  struct Case {
    std::string option;
    std::string filename;
    std::string beautified;
    std::string message;
  };
  for (const Case& c :
       {Case{"--clean_stats_data", "stats.json", "stats_beautified.json", kStatsMessage},
        Case{"--clean_match_data", "match_info.json", "match_info_beautified.json",
             kMatchMessage}}) {
    put(c.filename, fixture(c.filename));
    // Stops here on a failure, because the second run would otherwise not start from a beautified
    // file.
    ASSERT_EQ(run(c.option).exit_code, 0) << c.option;
    const RunResult again = run(c.option);
    EXPECT_EQ(again.exit_code, 0) << c.option << ": " << again.err;
    EXPECT_EQ(again.out, c.message);
    EXPECT_EQ(content(c.filename), expected_fixture(c.beautified)) << c.option;
  }
}

// The order of the steps is checked through the joined output. A missing feed is only reported and
// the status stays 0, whereas missing statistics end the run with status 1.
TEST_F(Beautify, CleanRunsStatisticsMatchesAndFeedsInOrder) {
  for (const std::string option : {"--clean", "-c"}) {
    put("stats.json", fixture("stats.json"));
    put("match_info.json", fixture("match_info.json"));
    put("friendFeed.json", "\"kdr-value\"");
    // Makes sure the feed is absent; removing a file that does not exist is no error.
    std::filesystem::remove(file("eventFeed.json"));
    const RunResult result = run(option);
    EXPECT_EQ(result.exit_code, 0) << option << ": " << result.err;
    EXPECT_EQ(result.out, kStatsMessage + kMatchMessage +
                              "Cleaned friendFeed.json.\n"
                              "eventFeed.json does not exist, skipping.\n")
        << option;
    EXPECT_EQ(content("stats.json"), expected_fixture("stats_beautified.json")) << option;
    EXPECT_EQ(content("match_info.json"), expected_fixture("match_info_beautified.json")) << option;
    // The cleaned feed is still a JSON text, now an empty string with its two quotes.
    EXPECT_EQ(content("friendFeed.json"), "\"\"") << option;
  }
}

// The line breaks of the input must not reach the output: CRLF input gives the same bytes as LF
// input does.
TEST_F(Beautify, FileAlreadyInTheFileFormatWithWindowsLineEndingsIsRead) {
  std::string crlf;
  for (const char c : fixture("stats.json")) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  put("stats.json", crlf);
  const RunResult result = run("-csd");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(content("stats.json"), expected_fixture("stats_beautified.json"));
}

struct FailureCase {
  const char* name;
  std::string option;
  std::string stats;       // empty: no stats.json
  std::string match_info;  // empty: no match_info.json
  std::string error;       // a part of the error line
  std::string out;         // what was printed before the failure
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class BeautifyFailure : public Beautify, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BeautifyFailure, FailsWithStatusOneAndKeepsTheFiles) {
  const FailureCase& c = GetParam();
  // The directory exists in every case, so a missing file is what fails here;
  // MissingDirectoryFailsWithoutCreatingIt covers the missing directory.
  std::filesystem::create_directories(dir_.path() / "stats");
  if (!c.stats.empty()) put("stats.json", c.stats);
  if (!c.match_info.empty()) put("match_info.json", c.match_info);
  // A marker for the feed step of --clean, which would empty this text; finding it unchanged below
  // shows that the step was not reached.
  put("eventFeed.json", "\"kdr-value\"");

  const RunResult result = run(c.option);

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, c.out);
  EXPECT_TRUE(result.err.starts_with("velmora-stats: error: ")) << result.err;
  EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  // On an empty text find() gives npos and size() - 1 wraps around to the same number, so the next
  // check would pass without any error line.
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  // Nothing after the failing step ran, and the failing file was not written.
  if (!c.stats.empty() && c.out.empty()) {
    EXPECT_EQ(content("stats.json"), c.stats);
  }
  // Holds in every case: the match step either failed or was never reached.
  if (!c.match_info.empty()) {
    EXPECT_EQ(content("match_info.json"), c.match_info);
  }
  EXPECT_EQ(content("eventFeed.json"), "\"kdr-value\"");
  // One file for each one the case supplies, plus eventFeed.json. With only a match history that
  // is 0 + 1 + 1 = 2, so a leftover temporary file would be counted.
  EXPECT_EQ(velmora::testing::data_files(dir_.path() / "stats").size(),
            (c.stats.empty() ? 0u : 1u) + (c.match_info.empty() ? 0u : 1u) + 1u)
      << "no stray files";
}

// Could be beautified without error, so finding it unchanged shows that the match step did not
// run, not that it failed too.
const std::string kGoodMatch = R"({"matches": [{"mode": "war", "duration": 60000}]})";

// The failures of each command are tested in process beside the commands;
// here the exit status, the one error line, and --clean stopping at the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeautifyFailure,
    ::testing::Values(
        FailureCase{"missing statistics", "--clean_stats_data", "", "", "stats.json", ""},
        FailureCase{"missing statistics stop --clean", "--clean", "", kGoodMatch, "stats.json", ""},
        FailureCase{"unrenderable duration in the match history", "-cmd", "",
                    R"({"matches": [{"duration": "754123"}]})", "duration", ""},
        FailureCase{"ordering failure stops --clean", "--clean",
                    R"({"Scorestreaks": {"lethal": 1}})", kGoodMatch,
                    R"(cannot order the table "Scorestreaks" at /Scorestreaks: member "lethal" )"
                    R"(is not an object)",
                    ""},
        FailureCase{"match failure after the statistics under --clean", "--clean",
                    R"({"mode": {}})", R"({"matches": [{"utcStartSeconds": [1]}]})",
                    "utcStartSeconds", kStatsMessage}));

// --clean does not undo finished steps: the statistics keep their new names and texts although the
// next step fails.
TEST_F(Beautify, StatisticsWrittenBeforeAMatchFailureStayWritten) {
  put("stats.json", R"({"mode": {"war": {"properties": {"timePlayed": 1}}}})");
  // An object is no duration that can be rendered, so the match step fails and leaves this file as
  // it is.
  put("match_info.json", R"({"duration": {}})");
  const RunResult result = run("--clean");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, kStatsMessage);
  // Mode "war" becomes "Team Deathmatch" and 1 second is written out in all four units. The file
  // ends at the closing brace, with no line break after it.
  EXPECT_EQ(content("stats.json"),
            with_platform_line_endings("{\n"
                                       "    \"mode\": {\n"
                                       "        \"Team Deathmatch\": {\n"
                                       "            \"properties\": {\n"
                                       "                \"timePlayed\": \"0 Days 0 Hours 0 "
                                       "Minutes 1 Seconds\"\n"
                                       "            }\n"
                                       "        }\n"
                                       "    }\n"
                                       "}"));
  EXPECT_EQ(content("match_info.json"), R"({"duration": {}})");
}

TEST_F(Beautify, SecondRunWaitsForTheFirstThenFailsAndChangesNothing) {
  put("stats.json", fixture("stats.json"));
  // Another run holds the data directory.
  const velmora::tool::DirectoryLock first_run(dir_.path() / "stats");
  const RunResult result = run("--clean_stats_data");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("another velmora-stats run is working in stats"), std::string::npos)
      << result.err;
  EXPECT_EQ(content("stats.json"), fixture("stats.json"));
}

// Nothing is put beforehand, so "stats" does not exist. The error still names the file, and the
// failed run must not leave an empty directory behind.
TEST_F(Beautify, MissingDirectoryFailsWithoutCreatingIt) {
  const RunResult result = run("--clean_stats_data");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("stats.json"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "stats"));
}

}  // namespace
}  // namespace velmora::testing
