// End-to-end runs of `velmora-stats --split_matches` on small match histories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/terminal.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The whole of standard output when nothing had to be rendered; a run that renders prints its
// cleaning line ahead of this one.
constexpr const char* kClosingLine3 = "Matches split into 3 separate files in stats/matches.\n";

// Three matches: the first with both loadout members and integer times, the
// second with real times, the third before 1970 with a non-ASCII name.
const std::string kRawHistory = R"({"status": "success", "data": {
  "summary": {"all": {"timePlayed": 3600}},
  "matches": [
    {"utcStartSeconds": 1614574800, "utcEndSeconds": 1614576600, "map": "mp_donetsk",
     "duration": 1800000,
     "player": {"team": "allies", "loadouts": [{"primaryWeapon": {"name": "iw8_ar_mike4"}}],
                "loadout": [], "username": "Player", "brMissionStats": {"missionsComplete": 0}},
     "playerStats": {"kills": 5, "timePlayed": 1795, "percentTimeMoving": 80.5}},
    {"utcStartSeconds": 1614578400, "utcEndSeconds": 1614580201.5, "duration": 1801500.0,
     "player": {"loadouts": []}, "playerStats": {"kills": 0}},
    {"utcStartSeconds": -0.5, "utcEndSeconds": 0, "duration": -1,
     "player": {"username": ")"
                                "\xc3\x9cn\xc3\xaf"
                                R"(code", "loadout": {"x": 1}, "rank": 55},
     "playerStats": {}}
  ]}})";

const std::string kRenderedHistory = R"({
    "status": "success",
    "data": {
        "summary": {
            "all": {
                "timePlayed": "0 Days 1 Hours 0 Minutes 0 Seconds"
            }
        },
        "matches": [
            {
                "utcStartSeconds": "GMT: Monday, March 01, 2021 05:00:00 AM",
                "utcEndSeconds": "GMT: Monday, March 01, 2021 05:30:00 AM",
                "map": "mp_donetsk",
                "duration": "30 Minutes 0 Seconds 0 Milliseconds",
                "player": {
                    "team": "allies",
                    "loadouts": [
                        {
                            "primaryWeapon": {
                                "name": "iw8_ar_mike4"
                            }
                        }
                    ],
                    "loadout": [],
                    "username": "Player",
                    "brMissionStats": {
                        "missionsComplete": 0
                    }
                },
                "playerStats": {
                    "kills": 5,
                    "timePlayed": "0 Days 0 Hours 29 Minutes 55 Seconds",
                    "percentTimeMoving": "0 Days 0 Hours 1 Minutes 20 Seconds"
                }
            },
            {
                "utcStartSeconds": "GMT: Monday, March 01, 2021 06:00:00 AM",
                "utcEndSeconds": "GMT: Monday, March 01, 2021 06:30:01 AM",
                "duration": "30.0 Minutes 1.0 Seconds 500.0 Milliseconds",
                "player": {
                    "loadouts": []
                },
                "playerStats": {
                    "kills": 0
                }
            },
            {
                "utcStartSeconds": "GMT: Wednesday, December 31, 1969 11:59:59 PM",
                "utcEndSeconds": "GMT: Thursday, January 01, 1970 12:00:00 AM",
                "duration": "-1 Minutes 59 Seconds 999 Milliseconds",
                "player": {
                    "username": "\u00dcn\u00efcode",
                    "loadout": {
                        "x": 1
                    },
                    "rank": 55
                },
                "playerStats": {}
            }
        ]
    }
})";

// The expected match files, in history order. Each equals its match in kRenderedHistory, indented
// from the left margin again and without the player's "loadout" and "loadouts", whatever their
// type: an empty array, a filled one or an object. The other members keep their order, and a
// player with nothing else becomes {}.
const std::vector<std::string> kRenderedMatches = {
    R"({
    "utcStartSeconds": "GMT: Monday, March 01, 2021 05:00:00 AM",
    "utcEndSeconds": "GMT: Monday, March 01, 2021 05:30:00 AM",
    "map": "mp_donetsk",
    "duration": "30 Minutes 0 Seconds 0 Milliseconds",
    "player": {
        "team": "allies",
        "username": "Player",
        "brMissionStats": {
            "missionsComplete": 0
        }
    },
    "playerStats": {
        "kills": 5,
        "timePlayed": "0 Days 0 Hours 29 Minutes 55 Seconds",
        "percentTimeMoving": "0 Days 0 Hours 1 Minutes 20 Seconds"
    }
})",
    R"({
    "utcStartSeconds": "GMT: Monday, March 01, 2021 06:00:00 AM",
    "utcEndSeconds": "GMT: Monday, March 01, 2021 06:30:01 AM",
    "duration": "30.0 Minutes 1.0 Seconds 500.0 Milliseconds",
    "player": {},
    "playerStats": {
        "kills": 0
    }
})",
    R"({
    "utcStartSeconds": "GMT: Wednesday, December 31, 1969 11:59:59 PM",
    "utcEndSeconds": "GMT: Thursday, January 01, 1970 12:00:00 AM",
    "duration": "-1 Minutes 59 Seconds 999 Milliseconds",
    "player": {
        "username": "\u00dcn\u00efcode",
        "rank": 55
    },
    "playerStats": {}
})",
};

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// no stats folder. The program runs with that directory as its working directory, which is how its
// relative stats/ paths meet the ones built here.
class SplitMatches : public ::testing::Test {
 protected:
  fs::path stats() const { return dir_.path() / "stats"; }
  fs::path match_info() const { return stats() / "match_info.json"; }
  fs::path matches_dir() const { return stats() / "matches"; }
  // n counts from 1, as the program numbers its files, so match_file(1) belongs to the first match
  // of the history.
  fs::path match_file(int n) const {
    return matches_dir() / ("match_" + std::to_string(n) + ".json");
  }

  RunResult split(const std::vector<std::string>& arguments = {"--split_matches"}) const {
    return run_binary(arguments, dir_.path());
  }

  // Names of the files in stats/matches.
  std::set<std::string> match_files() const {
    std::set<std::string> names;
    // Throws if stats/matches does not exist, so call this only after something has created it.
    // Subdirectories would be listed too. The order of iteration is unspecified, and the set makes
    // the result comparable.
    for (const fs::directory_entry& entry : fs::directory_iterator(matches_dir())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
};

// The full path from raw history to files. Whole outputs are compared, so the cleaning line must
// come first, and standard error must stay empty on a pipe.
TEST_F(SplitMatches, RendersTheHistoryThenWritesOneFilePerMatch) {
  write_file(match_info(), kRawHistory);
  const RunResult result = split();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, std::string("Cleaning match data...\n") + kClosingLine3);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(match_info()), kRenderedHistory);
  EXPECT_EQ(match_files(), (std::set<std::string>{"match_1.json", "match_2.json", "match_3.json"}));
  for (int n = 1; n <= 3; ++n) {
    // Files are numbered from 1 and the vector from 0, hence n - 1.
    EXPECT_EQ(read_file(match_file(n)), kRenderedMatches[static_cast<std::size_t>(n - 1)]) << n;
  }
}

// After the first run the times of the first match are strings, no longer integers, so the second
// run must find nothing to render. The missing cleaning line shows this, as does the unchanged
// match_info.json; rendering is thus done at most once per history.
TEST_F(SplitMatches, SecondRunDoesNotRenderAgainAndWritesTheSameFiles) {
  write_file(match_info(), kRawHistory);
  // ASSERT rather than EXPECT, because the checks below mean nothing if the first run did not
  // leave a rendered history.
  ASSERT_EQ(split().exit_code, 0);
  const RunResult again = split();
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, kClosingLine3);
  EXPECT_EQ(read_file(match_info()), kRenderedHistory);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(read_file(match_file(n)), kRenderedMatches[static_cast<std::size_t>(n - 1)]) << n;
  }
}

// Starts from a history already rendered, so the closing line alone is expected. The extra options
// must neither change the split nor leave a cookie.txt in the working directory.
TEST_F(SplitMatches, ShortOptionWithFetchOptionsOnlySplits) {
  write_file(match_info(), kRenderedHistory);
  const RunResult result = split({"-sm", "-a", "-p", "Someone#123"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, kClosingLine3);
  EXPECT_EQ(match_files(), (std::set<std::string>{"match_1.json", "match_2.json", "match_3.json"}));
  EXPECT_FALSE(fs::exists(dir_.path() / "cookie.txt"));
}

// Four ways of having no matches: no "data", no "matches", an empty array, and an empty array
// among other members. All count as success with 0 files.
TEST_F(SplitMatches, NoMatchesWritesNothingButTheDirectory) {
  for (const char* history : {"{}", R"({"data": {}})", R"({"data": {"matches": []}})",
                              R"({"status": "success", "data": {"matches": [], "x": 1}})"}) {
    // Clears the last round's directory; otherwise the is_directory check below would pass on a
    // leftover. write_file then has to create stats again.
    fs::remove_all(stats());
    write_file(match_info(), history);
    const RunResult result = split();
    EXPECT_EQ(result.exit_code, 0) << history << result.err;
    EXPECT_EQ(result.out, "Matches split into 0 separate files in stats/matches.\n") << history;
    EXPECT_TRUE(fs::is_directory(matches_dir())) << history;
    EXPECT_TRUE(match_files().empty()) << history;
    // The text is still in its compact form, so the history was not written back with indents.
    EXPECT_EQ(read_file(match_info()), history);
  }
}

// Only the first match decides whether the history is rendered. Its start is a real number here,
// so the integer start and duration of the second match stay numbers, both in match_info.json and
// in match_2.json. Dropping the loadout does not depend on rendering: match_1.json loses it
// although it is a plain number.
TEST_F(SplitMatches, FirstMatchWithRealTimesIsNotRendered) {
  const std::string history = R"({"data": {"matches": [
    {"utcStartSeconds": 1614574800.0, "player": {"loadout": 1}},
    {"utcStartSeconds": 1614574800, "duration": 5, "player": {}}]}})";
  write_file(match_info(), history);
  const RunResult result = split();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "Matches split into 2 separate files in stats/matches.\n");
  EXPECT_EQ(read_file(match_info()), history);
  EXPECT_EQ(read_file(match_file(1)), R"({
    "utcStartSeconds": 1614574800.0,
    "player": {}
})");
  EXPECT_EQ(read_file(match_file(2)), R"({
    "utcStartSeconds": 1614574800,
    "duration": 5,
    "player": {}
})");
}

// One case: the JSON text of a history's only match, and the file it must become.
struct FirstMatch {
  std::string match;
  std::string file;  // expected match_1.json
};

// An integer in any one of start, end or duration is enough, and then the real times of that match
// are rendered too. The cases cover zero, which must count as present, and a negative end one day
// before 1970. They also cover the largest unsigned 64-bit duration, beyond the signed range:
// 18446744073709551615 is 307445734561825 times 60000 with 51615 left over, hence 51 seconds 615
// milliseconds.
TEST_F(SplitMatches, AnyIntegerTimeOfTheFirstMatchTriggersRendering) {
  const std::vector<FirstMatch> cases = {
      {R"({"utcStartSeconds": 0, "player": {}})",
       "{\n    \"utcStartSeconds\": \"GMT: Thursday, January 01, 1970 12:00:00 AM\",\n"
       "    \"player\": {}\n}"},
      {R"({"utcEndSeconds": 1.5, "duration": 18446744073709551615, "player": {}})",
       "{\n    \"utcEndSeconds\": \"GMT: Thursday, January 01, 1970 12:00:01 AM\",\n"
       "    \"duration\": \"307445734561825 Minutes 51 Seconds 615 Milliseconds\",\n"
       "    \"player\": {}\n}"},
      {R"({"utcStartSeconds": 1.0, "utcEndSeconds": -86400, "player": {}})",
       "{\n    \"utcStartSeconds\": \"GMT: Thursday, January 01, 1970 12:00:01 AM\",\n"
       "    \"utcEndSeconds\": \"GMT: Wednesday, December 31, 1969 12:00:00 AM\",\n"
       "    \"player\": {}\n}"},
  };
  for (const FirstMatch& c : cases) {
    // Overwrites the history that the last round rendered, so each round starts from raw integers
    // again.
    write_file(match_info(), R"({"data": {"matches": [)" + c.match + "]}}");
    const RunResult result = split();
    EXPECT_EQ(result.exit_code, 0) << c.match << result.err;
    EXPECT_EQ(result.out,
              "Cleaning match data...\nMatches split into 1 separate files in stats/matches.\n")
        << c.match;
    EXPECT_EQ(read_file(match_file(1)), c.file) << c.match;
  }
}

// With three matches left, files 1 to 3 are overwritten and 4 to 20 must go, two-digit numbers
// included.
TEST_F(SplitMatches, FewerMatchesRemoveOnlyTheOldMatchFilesBeyondTheNewCount) {
  for (int n = 1; n <= 20; ++n) write_file(match_file(n), "old");
  // Files the command does not write are the user's and stay.
  for (const char* name : {"match_05.json", "match_0.json", "notes.json", "match_7.json.bak"}) {
    write_file(matches_dir() / name, "mine");
  }
  // No match has a time, so nothing is rendered. The first file must still lose its "loadouts" and
  // its old text.
  write_file(match_info(), R"({"data": {"matches": [{"player": {"loadouts": 1}}, {"player": {}},
                                                    {"player": {}}]}})");
  const RunResult result = split();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(match_file(1)), "{\n    \"player\": {}\n}");
  // Compares the exact set, so it catches both an old file left behind and a user's file removed.
  // The names that stay are near misses: a leading zero, number 0, another stem and an extra
  // suffix.
  EXPECT_EQ(match_files(),
            (std::set<std::string>{"match_1.json", "match_2.json", "match_3.json", "match_05.json",
                                   "match_0.json", "notes.json", "match_7.json.bak"}));
}

// The command's failures are tested in process beside it; here the exit status.
TEST_F(SplitMatches, MissingHistoryFailsAfterCreatingTheDirectory) {
  // Nothing is written beforehand, so stats itself is missing too. The run creates stats/matches
  // before it fails on the history.
  const RunResult result = split();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("stats/match_info.json"));
  EXPECT_TRUE(fs::is_directory(matches_dir()));
  EXPECT_TRUE(match_files().empty());
}

// The second match has no player, a null, an array, or is no object at all. Each must stop the run
// with the same message, which counts matches from 1. The file of the match before stays, and the
// valid third match is not written.
TEST_F(SplitMatches, MatchWithoutPlayerStopsAtThatMatch) {
  for (const char* bad : {R"({"map": "x"})", R"({"player": null})", R"({"player": [1]})", "7"}) {
    // Without this, a match_1.json from the last round could satisfy the checks below.
    fs::remove_all(stats());
    // The integer duration makes the run render first: 1500 milliseconds become 0 minutes, 1
    // second and 500 milliseconds. The failure therefore comes after the cleaning line, and no
    // closing line follows.
    write_file(match_info(), std::string(R"({"data": {"matches": [
      {"duration": 1500, "player": {"loadouts": [], "name": "a"}}, )") +
                                 bad + R"(, {"player": {}}]}})");
    const RunResult result = split();
    EXPECT_EQ(result.exit_code, 1) << bad;
    EXPECT_EQ(result.out, "Cleaning match data...\n") << bad;
    EXPECT_THAT(result.err, HasSubstr("match 2 has no \"player\" object")) << bad;
    EXPECT_EQ(match_files(), std::set<std::string>{"match_1.json"}) << bad;
    EXPECT_EQ(read_file(match_file(1)), R"({
    "duration": "0 Minutes 1 Seconds 500 Milliseconds",
    "player": {
        "name": "a"
    }
})") << bad;
    // The rendered history stays written, loadouts included.
    EXPECT_THAT(read_file(match_info()), HasSubstr("\"loadouts\": []"));
    // Rendering is saved before the split begins, so a failure at a later match does not undo it.
    EXPECT_THAT(read_file(match_info()), HasSubstr("0 Minutes 1 Seconds 500 Milliseconds"));
  }
}

// A plain file named stats stands where the directory is needed. The run must fail without output
// and leave the file's content alone.
TEST_F(SplitMatches, StatsBeingAFileFails) {
  write_file(stats(), "not a directory");
  const RunResult result = split();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(stats()), "not a directory");
}

}  // namespace
}  // namespace velmora::testing

namespace {

// A rendered history of `count` matches, each with a padding text so that
// the file passes the size from which a bar is shown.
std::string large_history(int count) {
  std::string matches;
  const std::string padding(6000, 'x');
  for (int i = 0; i < count; ++i) {
    // Empty only in the first round, so the commas fall between matches and none leads or trails.
    if (!matches.empty()) matches += ",";
    // The start is already a string, so the history is not rendered and no cleaning line is
    // printed. The quotes around the padding are split between the two raw literals.
    matches += R"({"utcStartSeconds": "GMT: rendered", "player": {"note": ")" + padding + R"("}})";
  }
  return R"({"data": {"matches": [)" + matches + "]}}";
}

// The same history is run once with a terminal and once with pipes. Standard output must be the
// same in both, so the bar may appear on standard error alone.
TEST(SplitMatchesProgress, LargeHistoryShowsABarOnATerminalAndNothingOnAPipe) {
  for (const bool on_terminal : {true, false}) {
    velmora::testing::TempDir dir;
    // 800 matches with 6000 characters of padding each make about 4.8 million bytes.
    velmora::testing::write_file(dir.path() / "stats" / "match_info.json", large_history(800));
    const auto result =
        on_terminal ? velmora::testing::run_binary_on_terminal({"--split_matches"}, dir.path())
                    : velmora::testing::run_binary({"--split_matches"}, dir.path());
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "Matches split into 800 separate files in stats/matches.\n");
    if (on_terminal) {
      // Looks for parts of the bar only, since a terminal receives it along with whatever
      // redrawing goes on.
      EXPECT_THAT(result.err, ::testing::HasSubstr("Splitting the matches ["));
      EXPECT_THAT(result.err, ::testing::HasSubstr("%"));
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
