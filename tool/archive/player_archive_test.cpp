/*
 * Checks which spelling of a name becomes a player's key. Each case puts one player into a fresh
 * archive, builds a sighting from a given name and an optional statistics answer, and compares
 * what settle_player returns.
 */
#include "tool/archive/player_archive.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <optional>
#include <ostream>

#include "tests/support/made_up_history.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;
using velmora::parse_json;
using velmora::tool::MatchArchive;
using velmora::tool::sighting_of;

struct KeyCase {
  const char* name;
  const char* stats_answer;  // null: none fetched
  const char* given;
  const char* expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class ArchivePlayerKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ArchivePlayerKey, FollowsTheApiThenTheArchive) {
  // ":memory:" keeps the SQLite database in memory, so no case sees the rows of another.
  MatchArchive archive(":memory:");
  archive.merge("Kestrel#4820175", velmora::testing::made_up_history(1, 1));
  std::optional<json::value> stats;
  if (GetParam().stats_answer != nullptr) stats = parse_json(GetParam().stats_answer);
  EXPECT_EQ(archive.settle_player(sighting_of(GetParam().given, stats ? &*stats : nullptr)),
            GetParam().expected);
}

// "KESTREL#4820175" alone finds the archived "Kestrel#4820175", but the API's "KeStrel#4820175"
// replaces that spelling. A failed or nameless answer counts as no answer, and an unknown name is
// kept as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivePlayerKey,
    ::testing::Values(
        KeyCase{"the statistics name it",
                R"({"status":"success","data":{"username":"KeStrel#4820175"}})", "kestrel#4820175",
                "KeStrel#4820175"},
        KeyCase{"no statistics, archived", nullptr, "KESTREL#4820175", "Kestrel#4820175"},
        KeyCase{"statistics failed", R"({"status":"error","data":{"message":"not allowed"}})",
                "kestrel#4820175", "Kestrel#4820175"},
        KeyCase{"statistics without name", R"({"status":"success","data":{}})", "kestrel#4820175",
                "Kestrel#4820175"},
        KeyCase{"new player", nullptr, "falcon#1", "falcon#1"}));

}  // namespace
