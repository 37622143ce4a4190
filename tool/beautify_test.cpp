/*
 * Checks the two in-memory transformations against literal JSON. Each table row holds one input
 * and two expected results, and three parameterized tests run over it: statistics, match history,
 * and a second pass over the result. Both sides are parsed and formatted alike before comparison,
 * so spacing in the literals does not matter but member order does. Two separate tests cover
 * ordering by duration and times that cannot be rendered.
 */
#include "tool/beautify.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tool/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// The file form shows member order and number kinds, which == on values ignores.
std::string shown(const boost::json::value& value) { return format_json(value, "\n"); }

// One input with the result expected from each transformation. Where the two results differ, the
// difference is the ordering that only the statistics get.
struct BeautifyCase {
  const char* name;
  const char* input;
  const char* statistics;     // expected from the statistics transformation
  const char* match_history;  // expected from the match-history transformation
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its output, in
// place of the struct's raw bytes.
void PrintTo(const BeautifyCase& c, std::ostream* out) { *out << c.name; }

class BeautifyValue : public ::testing::TestWithParam<BeautifyCase> {};

TEST_P(BeautifyValue, StatisticsAreRenderedReplacedAndOrdered) {
  EXPECT_EQ(shown(beautify_stats_value(parse_json(GetParam().input))),
            shown(parse_json(GetParam().statistics)));
}

// The expected members stand in input order, so this fails if sorting ever slips into the
// match-history path.
TEST_P(BeautifyValue, MatchHistoryIsRenderedAndReplacedOnly) {
  EXPECT_EQ(shown(beautify_match_value(parse_json(GetParam().input))),
            shown(parse_json(GetParam().match_history)));
}

// Beautifying a file twice must be harmless, so rendered times, display names and sorted tables
// have to pass through unchanged.
TEST_P(BeautifyValue, SecondPassChangesNothing) {
  const boost::json::value stats = beautify_stats_value(parse_json(GetParam().input));
  EXPECT_EQ(shown(beautify_stats_value(stats)), shown(stats));
  const boost::json::value matches = beautify_match_value(parse_json(GetParam().input));
  EXPECT_EQ(shown(beautify_match_value(matches)), shown(matches));
}

// Modes: 864000 s is 10 days, 172800 is 2 days, 43200 is 12 hours and 32520 is 9 × 3600 + 2 × 60,
// hence 9 hours 2 minutes. Collapsed modes: three keys become "BR Solos", which stays ahead of
// "Domination" but carries the last kills, 3. Weapons: "Marksman Rifles" is sorted 7, 3, while
// "Sniper" keeps 1, 9 in input order. Accolades: b and c tie at 5 and keep their input order.
// Times: 754123 ms is 12 × 60000 + 34 × 1000 + 123.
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

// By the time of sorting, timeProne is a text beside plain numbers. It must still rank by its 60
// seconds, ahead of 4 and 2; comparing it as text or leaving it out would break the order.
TEST(BeautifyStatsValue, DurationBesideNumbersInAccoladesOrdersByItsSeconds) {
  const boost::json::value data =
      parse_json(R"({"Accolades": {"properties": {"kills": 4, "timeProne": 60, "deaths": 2}}})");
  EXPECT_EQ(shown(beautify_stats_value(data)),
            shown(parse_json(R"({"Accolades": {"properties": {
                "timeProne": "0 Days 0 Hours 1 Minutes 0 Seconds", "kills": 4, "deaths": 2}}})")));
  // The match history is not ordered.
  EXPECT_EQ(shown(beautify_match_value(data)),
            shown(parse_json(R"({"Accolades": {"properties": {"kills": 4,
                "timeProne": "0 Days 0 Hours 1 Minutes 0 Seconds", "deaths": 2}}})")));
}

// Failure has to be an exception, since the file commands rely on it to skip the write. The first
// input puts an object under "time". The second gives the duration as a text of digits: the number
// 754123 renders in the table above, and an already rendered text passes a second run, but this is
// neither.
TEST(BeautifyStatsValue, UnrenderableTimeFails) {
  EXPECT_THROW(beautify_stats_value(parse_json(R"({"time": {"timePlayed": 1}})")),
               std::runtime_error);
  EXPECT_THROW(beautify_match_value(parse_json(R"({"duration": "754123"})")), std::runtime_error);
}

}  // namespace
}  // namespace velmora::tool
