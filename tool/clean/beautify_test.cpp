/*
 * Checks the beautify transformations on values in memory and the two commands on files in a
 * temporary data directory. Each row of the first table feeds one input to both transformations,
 * because they share the rendering and replacing steps and differ in the ordering. Results are
 * compared as formatted text, so a member in the wrong place fails the test. The second table
 * drives the commands into failures and checks that the message names the cause, that nothing is
 * reported and that the file keeps its bytes. The last test covers a successful run of both
 * commands.
 */
#include "tool/clean/beautify.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/process.hpp"
#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// The file form shows member order and number kinds, which == on values ignores.
std::string shown(const boost::json::value& value) { return format_json(value, "\n"); }

// The texts are JSON and are parsed before use, so their line breaks and indentation do not
// matter, but the order of members in the two expected texts does.
struct BeautifyCase {
  const char* name;
  const char* input;
  const char* statistics;     // expected from the statistics transformation
  const char* match_history;  // expected from the match-history transformation
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const BeautifyCase& c, std::ostream* out) { *out << c.name; }

class BeautifyValue : public ::testing::TestWithParam<BeautifyCase> {};

// The expected text takes the same way through parser and formatter as the result, so a difference
// can only come from the transformation.
TEST_P(BeautifyValue, StatisticsAreRenderedReplacedAndOrdered) {
  EXPECT_EQ(shown(beautify_stats_value(parse_json(GetParam().input))),
            shown(parse_json(GetParam().statistics)));
}

// The input is the one used for the statistics, so a row whose two expected texts differ shows
// what the ordering adds.
TEST_P(BeautifyValue, MatchHistoryIsRenderedAndReplacedOnly) {
  EXPECT_EQ(shown(beautify_match_value(parse_json(GetParam().input))),
            shown(parse_json(GetParam().match_history)));
}

// A user may run a command twice on one file. The second pass meets times that are already texts
// and keys that are already display names, so rendering has to accept its own output, a display
// name must not be replaced again, and ordering has to give the same sequence from rendered
// durations.
TEST_P(BeautifyValue, SecondPassChangesNothing) {
  const boost::json::value stats = beautify_stats_value(parse_json(GetParam().input));
  // The value is copied into the parameter, so the first result is still intact for the
  // comparison.
  EXPECT_EQ(shown(beautify_stats_value(stats)), shown(stats));
  const boost::json::value matches = beautify_match_value(parse_json(GetParam().input));
  EXPECT_EQ(shown(beautify_match_value(matches)), shown(matches));
}

// Ordering runs after rendering, so it must compare durations by length, not as texts: "10 Days"
// goes before "2 Days", though as text it is the smaller. In the collapse row three keys become
// "BR Solos", which stays ahead of "Domination" and holds 3, the last value. The weapon row orders
// "Marksman Rifles" by kills, 7 before 3, and expects "Sniper" to keep its input order. Equal
// accolades keep their input order too: b and c, both 5, precede a. A duration counts
// milliseconds, 754123 being 12 minutes, 34 seconds and 123 milliseconds, while timePlayed counts
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeautifyValue,
    ::testing::Values(
        BeautifyCase{"modes in descending order of the time played",
                     R"({"mode": {"dom": {"properties": {"timePlayed": 43200}},
                "war": {"properties": {"timePlayed": 32520}},
                "gun": {"properties": {"timePlayed": 864000}},
                "koth": {"properties": {"timePlayed": 172800}}}})",
                     R"({"mode": {
                "Gun Game": {"properties": {"timePlayed": "10 Days 0 Hours 0 Minutes 0 Seconds"}},
                "Hardpoint": {"properties": {"timePlayed": "2 Days 0 Hours 0 Minutes 0 Seconds"}},
                "Domination": {"properties": {"timePlayed": "0 Days 12 Hours 0 Minutes 0 Seconds"}},
                "Team Deathmatch":
                    {"properties": {"timePlayed": "0 Days 9 Hours 2 Minutes 0 Seconds"}}
            }})",
                     R"({"mode": {
                "Domination": {"properties": {"timePlayed": "0 Days 12 Hours 0 Minutes 0 Seconds"}},
                "Team Deathmatch":
                    {"properties": {"timePlayed": "0 Days 9 Hours 2 Minutes 0 Seconds"}},
                "Gun Game": {"properties": {"timePlayed": "10 Days 0 Hours 0 Minutes 0 Seconds"}},
                "Hardpoint": {"properties": {"timePlayed": "2 Days 0 Hours 0 Minutes 0 Seconds"}}
            }})"},
        BeautifyCase{"collapsed modes keep the first place and the last value",
                     R"({"x": {"br_87": {"properties": {"kills": 1}}, "dom": 0,
                         "br_71": {"properties": {"kills": 2}},
                         "br_brsolo": {"properties": {"kills": 3}}}})",
                     R"({"x": {"BR Solos": {"properties": {"kills": 3}}, "Domination": 0}})",
                     R"({"x": {"BR Solos": {"properties": {"kills": 3}}, "Domination": 0}})"},
        BeautifyCase{"weapon tables by kills, categories after replacement",
                     R"({"weapon_marksman": {"iw8_sn_kilo98": {"properties": {"kills": 3}},
                         "iw8_sn_sksierra": {"properties": {"kills": 7}}},
                         "weapon_sniper": {"iw8_sn_hdromeo": {"properties": {"kills": 1}},
                         "iw8_sn_alpha50": {"properties": {"kills": 9}}}})",
                     R"({"Marksman Rifles": {"SKS": {"properties": {"kills": 7}},
                         "Kar98k": {"properties": {"kills": 3}}},
                         "Sniper": {"HDR": {"properties": {"kills": 1}},
                         "AX-50": {"properties": {"kills": 9}}}})",
                     R"({"Marksman Rifles": {"Kar98k": {"properties": {"kills": 3}},
                         "SKS": {"properties": {"kills": 7}}},
                         "Sniper": {"HDR": {"properties": {"kills": 1}},
                         "AX-50": {"properties": {"kills": 9}}}})"},
        BeautifyCase{"accolades b, c, a",
                     R"({"Accolades": {"properties": {"a": 1, "b": 5, "c": 5}}})",
                     R"({"Accolades": {"properties": {"b": 5, "c": 5, "a": 1}}})",
                     R"({"Accolades": {"properties": {"a": 1, "b": 5, "c": 5}}})"},
        BeautifyCase{
            "times and texts in arrays",
            R"({"matches": [{"utcStartSeconds": 0, "duration": 754123, "map": "mp_donetsk"},
                         ["uav", "pac_sentry"]]})",
            R"({"matches": [{"utcStartSeconds": "GMT: Thursday, January 01, 1970 12:00:00 AM",
                         "duration": "12 Minutes 34 Seconds 123 Milliseconds", "map": "Verdansk"},
                         ["UAV", ""]]})",
            R"({"matches": [{"utcStartSeconds": "GMT: Thursday, January 01, 1970 12:00:00 AM",
                         "duration": "12 Minutes 34 Seconds 123 Milliseconds", "map": "Verdansk"},
                         ["UAV", ""]]})"}));

// One table can mix plain numbers with a rendered duration. The 60 seconds of timeProne are a text
// by the time the table is ordered, yet must rank as 60, ahead of 4 and 2.
TEST(BeautifyStatsValue, DurationBesideNumbersInAccoladesOrdersByItsSeconds) {
  const boost::json::value data =
      parse_json(R"({"Accolades": {"properties": {"kills": 4, "timeProne": 60, "deaths": 2}}})");
  EXPECT_EQ(shown(beautify_stats_value(data)), shown(parse_json(R"({"Accolades": {"properties": {
                "timeProne": "0 Days 0 Hours 1 Minutes 0 Seconds", "kills": 4, "deaths": 2}}})")));
  // The match history is not ordered.
  EXPECT_EQ(shown(beautify_match_value(data)),
            shown(parse_json(R"({"Accolades": {"properties": {"kills": 4,
                "timeProne": "0 Days 0 Hours 1 Minutes 0 Seconds", "deaths": 2}}})")));
}

TEST(BeautifyStatsValue, UnrenderableTimeFails) {
  // The member "time" holds an object here, which is neither a number to render nor a text
  // rendered earlier.
  EXPECT_THROW(beautify_stats_value(parse_json(R"({"time": {"timePlayed": 1}})")),
               std::runtime_error);
  // The same digits as a number are rendered in the table above. As a text they are refused,
  // although a duration text from an earlier pass is accepted.
  EXPECT_THROW(beautify_match_value(parse_json(R"({"duration": "754123"})")), std::runtime_error);
}

// The commands on a data directory: a failure names its cause and writes nothing.
struct CommandFailure {
  const char* name;
  bool statistics;      // beautify_data, else beautify_match_data
  const char* content;  // of the command's file; null: no file
  // Only a part is compared, because the full message may also hold the path of the temporary
  // directory, which differs from run to run.
  std::string error;    // a part of the message
};

void PrintTo(const CommandFailure& c, std::ostream* out) { *out << c.name; }

// The rows run through the public commands, so reading, the check for error records, the
// transformation and writing are all covered.
class BeautifyCommandFailure : public ::testing::TestWithParam<CommandFailure> {};

TEST_P(BeautifyCommandFailure, NamesTheCauseAndLeavesTheFile) {
  const CommandFailure& c = GetParam();
  velmora::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / (c.statistics ? "stats.json" : "match_info.json");
  // With null content the directory stays empty and the command meets a missing file.
  if (c.content != nullptr) velmora::testing::write_file(file, c.content);
  std::ostringstream out;
  // A try block is used instead of EXPECT_THROW because the text of the exception has to be
  // examined.
  try {
    if (c.statistics) {
      beautify_data(dir.path(), out);
    } else {
      beautify_match_data(dir.path(), out);
    }
    // ADD_FAILURE records the failure without leaving the function, so the checks on output and
    // files below still run.
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
  }
  // The commands print their line after the file is written, so a failed run must leave the stream
  // empty.
  EXPECT_EQ(out.str(), "");
  if (c.content != nullptr) {
    EXPECT_EQ(velmora::testing::read_file(file), c.content);
  }
  // A temporary file left behind by the atomic write would raise the count above the one input
  // file, or above zero where there was none.
  EXPECT_EQ(velmora::testing::data_files(dir.path()).size(), c.content != nullptr ? 1u : 0u)
      << "no stray files";
}

// Identifiers are replaced before tables are ordered, so an ordering error names the entry
// "Domination", not "dom". A table with a single entry is refused as well when its sort key is
// absent, although there is nothing to compare it with. The path in the message, such as
// /data/lifetime/mode, leads to the table from the root of the document. A null timePlayed already
// fails while times are rendered, before any ordering, whereas the null in the accolades is found
// as a sort key.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeautifyCommandFailure,
    ::testing::Values(
        CommandFailure{"missing statistics", true, nullptr, "stats.json"},
        CommandFailure{"missing match history", false, nullptr, "match_info.json"},
        CommandFailure{"unparsable statistics", true, R"({"mode": )", "stats.json"},
        CommandFailure{"statistics that are an error record", true,
                       R"({"status": "error", "data": {"message": "Not permitted: not allowed"}})",
                       "holds an error record (Not permitted: not allowed) instead of statistics"},
        CommandFailure{"match history that is an error record", false,
                       R"({"status": "error", "data": {"type": "timeout"}})",
                       "holds an error record"},
        CommandFailure{"table that is no object", true, R"({"data": {"lifetime": {"mode": 5}}})",
                       R"(cannot order the table "mode" at /data/lifetime/mode: the value is not )"
                       R"(an object)"},
        CommandFailure{"single entry without its sort key", true,
                       R"({"mode": {"dom": {"properties": {"kills": 1}}}})",
                       R"(cannot order the table "mode" at /mode: entry "Domination" has no )"
                       R"("timePlayed" in its "properties")"},
        CommandFailure{"null among sort keys", true,
                       R"({"Accolades": {"properties": {"kills": 1, "deaths": null}}})",
                       R"(the sort key of entry "deaths" is null)"},
        CommandFailure{"unrenderable time in the statistics", true,
                       R"({"mode": {"dom": {"properties": {"timePlayed": null}}}})", "timePlayed"},
        CommandFailure{"unrenderable duration in the match history", false,
                       R"({"matches": [{"duration": "754123"}]})", "duration"}));

// Both commands write to one stream, so the expected text also fixes the order of their lines.
TEST(BeautifyCommand, WritesItsLineAndTheFile) {
  velmora::testing::TempDir dir;
  velmora::testing::write_file(dir.path() / "stats.json",
                               R"({"mode": {"war": {"properties": {"timePlayed": 60}}}})");
  velmora::testing::write_file(dir.path() / "match_info.json", R"({"map": "mp_donetsk"})");
  std::ostringstream out;
  beautify_data(dir.path(), out);
  beautify_match_data(dir.path(), out);
  // The printed path includes the directory passed in, so the expectation is built from it rather
  // than from a fixed text.
  EXPECT_EQ(out.str(), "Keys sorted and replaced in " + (dir.path() / "stats.json").string() +
                           ".\nKeys replaced in " + (dir.path() / "match_info.json").string() +
                           ".\n");
  // The formatter is called without a line ending, just as the command calls it, so both sides use
  // the same default on every platform.
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "match_info.json"),
            format_json(parse_json(R"({"map": "Verdansk"})")));
}

}  // namespace
}  // namespace velmora::tool
