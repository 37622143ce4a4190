/*
 * Runs split_matches_into_files on a temporary directory and checks both the printed text and the
 * files left behind. The failure cases put a history and one old match file in place, expect an
 * exception, and then require that neither file changed. The success test splits a history of two
 * matches among leftovers of an earlier run and checks which of them survive.
 */
#include "tool/clean/match_split.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/process.hpp"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// Returns a set because directory_iterator gives entries in no specified order. Names come without
// their directory, so they compare equal wherever the temporary directory lies.
std::set<std::string> files_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A failure before any match file: the history stays as it was, no match file
// is written, and only what came before the failure was printed.
struct EarlyFailure {
  const char* history;
  const char* message;  // a part of the error
  const char* out;      // printed before the failure
};

// The cases have no name, so a failing one is identified by its history text.
void PrintTo(const EarlyFailure& c, std::ostream* out) { *out << c.history; }

class SplitEarlyFailure : public ::testing::TestWithParam<EarlyFailure> {};

TEST_P(SplitEarlyFailure, WritesNothing) {
  const EarlyFailure& c = GetParam();
  TempDir dir;
  write_file(dir.path() / "match_info.json", c.history);
  // This name is the one the first match would be written to, so a split that started too early
  // would overwrite "old".
  write_file(dir.path() / "matches" / "match_1.json", "old");
  std::ostringstream out;
  try {
    split_matches_into_files(dir.path(), out);
    // Unlike FAIL, this does not leave the test, so the checks on the files below still run.
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
  EXPECT_EQ(out.str(), c.out);
  // Holds even for the cases that print "Cleaning match data...": rendering throws before the
  // history is saved.
  EXPECT_EQ(read_file(dir.path() / "match_info.json"), c.history);
  EXPECT_EQ(files_in(dir.path() / "matches"), std::set<std::string>{"match_1.json"});
  EXPECT_EQ(read_file(dir.path() / "matches" / "match_1.json"), "old");
}

// An integer time in the first match starts the rendering, which then fails on the text "754123"
// or on a null in the second match. The error record has an object as "data" but no "matches";
// were it not refused first, it would pass as a history of zero matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitEarlyFailure,
    ::testing::Values(
        EarlyFailure{"{", "invalid JSON", ""}, EarlyFailure{"[]", "not a JSON object", ""},
        EarlyFailure{R"({"data": null})", "\"data\" is not an object", ""},
        EarlyFailure{R"({"data": [1]})", "\"data\" is not an object", ""},
        EarlyFailure{R"({"data": {"matches": null}})", "\"matches\" is not an array", ""},
        EarlyFailure{R"({"data": {"matches": {"a": 1}}})", "\"matches\" is not an array", ""},
        EarlyFailure{R"({"data": {"matches": [5, {"player": {}}]}})",
                     "first match is not an object", ""},
        EarlyFailure{
            R"({"data": {"matches": [{"utcStartSeconds": 1, "duration": "754123", "player": {}}]}})",
            "cannot render \"duration\"", "Cleaning match data...\n"},
        EarlyFailure{R"({"data": {"matches": [{"duration": 1, "player": {}},
                                {"player": {"timePlayed": null}}]}})",
                     "cannot render \"timePlayed\"", "Cleaning match data...\n"},
        EarlyFailure{
            R"({"status": "error", "data": {"type": "http_error", "message": "Not Found"}})",
            "holds an error record (Not Found) instead of a match history", ""}));

TEST(SplitMatchesIntoFiles, WritesEachMatchWithoutLoadoutsAndRemovesOnlyItsOwnLeftovers) {
  TempDir dir;
  write_file(dir.path() / "match_info.json",
             R"({"data": {"matches": [{"player": {"a": 1, "loadouts": [], "loadout": [], "b": 2}},
                                      {"player": {}}]}})");
  // With two matches, numbers above 2 are removed, so match_3.json and match_10.json go. The
  // leading zero of match_03.json makes its number 0, as does the foreign name mine.json, and both
  // stay.
  for (const char* name : {"match_3.json", "match_10.json", "match_03.json", "mine.json"}) {
    write_file(dir.path() / "matches" / name, "old");
  }
  std::ostringstream out;
  split_matches_into_files(dir.path(), out);
  EXPECT_EQ(out.str(),
            "Matches split into 2 separate files in " + (dir.path() / "matches").string() + ".\n");
  // The two loadout members stood between "a" and "b"; the rest must keep its order after they are
  // erased.
  EXPECT_EQ(read_file(dir.path() / "matches" / "match_1.json"),
            "{\n    \"player\": {\n        \"a\": 1,\n        \"b\": 2\n    }\n}");
  EXPECT_EQ(files_in(dir.path() / "matches"),
            (std::set<std::string>{"match_1.json", "match_2.json", "match_03.json", "mine.json"}));
}

}  // namespace
}  // namespace velmora::tool
