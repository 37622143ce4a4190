// The made-up Warzone matches that the demo server serves: shaped and ordered
// as the API's, with numbers a Warzone match can have.
#include "tests/support/made_up_warzone.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace json = boost::json;

// Index 0 is the newest match and must end exactly at the moment passed in. Times run backwards
// from there, so a higher index is an older match.
TEST(MadeUpWarzone, NewestFirstWithoutOverlapEndingWhereAsked) {
  const json::array matches = velmora::testing::made_up_warzone_matches(120, 1'700'000'000, "K", 3);
  ASSERT_EQ(matches.size(), 120u);
  EXPECT_EQ(matches.at(0).at("utcEndSeconds").as_int64(), 1'700'000'000);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const json::value& match = matches[i];
    const std::int64_t start = match.at("utcStartSeconds").as_int64();
    const std::int64_t end = match.at("utcEndSeconds").as_int64();
    EXPECT_LT(start, end);
    // Start and end are in seconds but the duration is in milliseconds, hence the factor.
    EXPECT_EQ(match.at("duration").as_int64(), (end - start) * 1000);
    // The oldest match has no neighbour after it, so the comparison stops one short of the end.
    if (i + 1 < matches.size()) {
      EXPECT_LT(matches[i + 1].at("utcEndSeconds").as_int64(), start);
    }
    ids.insert(std::string(match.at("matchID").as_string()));
  }
  // A set keeps one of each id, so equal sizes mean that all 120 ids differ.
  EXPECT_EQ(ids.size(), matches.size());
}

TEST(MadeUpWarzone, PlacementsAndNumbersFitTheMode) {
  const json::array matches = velmora::testing::made_up_warzone_matches(300, 1'700'000'000, "K", 5);
  std::set<std::string> modes;
  int wins = 0;
  for (const json::value& match : matches) {
    const std::string_view mode = match.at("mode").as_string();
    modes.insert(std::string(mode));
    EXPECT_EQ(match.at("gameType"), "wz");
    EXPECT_EQ(match.at("player").at("username"), "K");
    const json::value& stats = match.at("playerStats");
    const std::int64_t placement = stats.at("teamPlacement").as_int64();
    EXPECT_GE(placement, 1);
    EXPECT_LE(placement, match.at("teamCount").as_int64());
    wins += placement == 1 ? 1 : 0;
    // The time played is in seconds and the duration in milliseconds. A player can leave early but
    // cannot play longer than the match.
    EXPECT_LE(stats.at("timePlayed").as_int64() * 1000, match.at("duration").as_int64());
    for (const char* number : {"kills", "deaths", "damageDone", "damageTaken", "gulagKills",
                               "gulagDeaths", "headshots", "assists"}) {
      EXPECT_GE(stats.at(number).as_int64(), 0) << number;
    }
    // A battle royale life ends in the gulag at most once.
    if (mode.starts_with("br_br")) {
      EXPECT_LE(stats.at("deaths").as_int64(), 2) << match;
    }
  }
  // Equality works both ways: each of the six modes must turn up among the 300 matches, and no
  // other may.
  EXPECT_EQ(modes, (std::set<std::string>{"br_brquads", "br_brtrios", "br_brduos", "br_brsolo",
                                          "br_rebirth_rbrthquad", "br_dmz_plunquad"}));
  EXPECT_GT(wins, 0);
  // A generator that made every match a win would pass the check above; this bound keeps wins
  // below a third of the 300.
  EXPECT_LT(wins, 100);
}

TEST(MadeUpWarzone, SameArgumentsSameMatchesAndTheSummaryAddsThemUp) {
  const json::array first = velmora::testing::made_up_warzone_matches(20, 1'700'000'000, "K", 9);
  // Comparing the serialized texts covers every field and its order, not just the ones read in
  // these tests.
  EXPECT_EQ(json::serialize(first),
            json::serialize(velmora::testing::made_up_warzone_matches(20, 1'700'000'000, "K", 9)));
  std::int64_t kills = 0;
  std::int64_t wins = 0;
  for (const json::value& match : first) {
    kills += match.at("playerStats").at("kills").as_int64();
    wins += match.at("playerStats").at("teamPlacement").as_int64() == 1 ? 1 : 0;
  }
  // The summary is built from the same array that was added up by hand above, so both totals must
  // agree.
  const json::value record = velmora::testing::warzone_history_record(first);
  EXPECT_EQ(record.at("status"), "success");
  const json::value& all = record.at("data").at("summary").at("all");
  EXPECT_EQ(all.at("matchesPlayed").as_int64(), 20);
  EXPECT_EQ(all.at("kills").as_int64(), kills);
  EXPECT_EQ(all.at("wins").as_int64(), wins);
  EXPECT_EQ(record.at("data").at("matches").as_array().size(), 20u);
}

}  // namespace
