/*
 * Tests the generated match histories, the paging over them and the friend's derived statistics
 * against the demo's sample files. One generated play is built on first use and shared read-only
 * by the tests. Small accessors read its JSON through at(), so a missing member throws and fails
 * the test instead of counting as zero. For the tests of playing habits, the sample's own matches
 * are taken out, the rest put oldest first and cut into sessions, whose totals are then held
 * against thresholds rather than exact values.
 */
#include "tests/demo/demo_play.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/demo/demo_sample.hpp"
#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;
using velmora::demo::DemoPlay;
using velmora::demo::history_page;
using velmora::demo::kHistoryPage;
using velmora::demo::made_up_play;

using velmora::demo::testing::sample_matches;
// A reference binds without reading the string, so the order in which the two globals are set up
// does not matter as long as it is first read when a test runs.
const std::string& kFriend = velmora::demo::testing::kDemoFriend;

// The static is built on the first call and lives to the end of the run, so tests may keep
// pointers to its arrays. If made_up_play throws, nothing is stored and the next call tries again.
const DemoPlay& play() {
  static const DemoPlay made = made_up_play(sample_matches(), kFriend);
  return made;
}

// to_number throws for a string or for a number that has no exact integer value, so a time with a
// fraction fails the test rather than being cut.
std::int64_t number(const json::value& match, const char* key) {
  return match.at(key).to_number<std::int64_t>();
}

std::int64_t stat(const json::value& match, const char* key) {
  return match.at("playerStats").at(key).to_number<std::int64_t>();
}

std::string id_of(const json::value& match) { return std::string(match.at("matchID").as_string()); }

// The player's made-up matches (not the sample's), oldest first.
std::vector<json::value> made_up_matches() {
  std::set<std::string> sample_ids;
  for (const json::value& match : sample_matches()) sample_ids.insert(id_of(match));
  std::vector<json::value> matches;
  for (const json::value& match : play().player_matches) {
    // Told apart by id, not by position, so this holds wherever the sample's matches stand in the
    // history.
    if (!sample_ids.contains(id_of(match))) matches.push_back(match);
  }
  // sessions subtracts the previous match's end from the next one's start. Left newest first,
  // those gaps would be negative and all matches would fall into one session.
  std::reverse(matches.begin(), matches.end());
  return matches;
}

// Matches less than an hour apart, oldest first.
std::vector<std::vector<json::value>> sessions(const std::vector<json::value>& matches) {
  std::vector<std::vector<json::value>> grouped;
  for (const json::value& match : matches) {
    // The test for empty must come first, as back() needs an element. A match starting 3599
    // seconds after the last one ended joins its session; at 3600 seconds a new session begins.
    if (grouped.empty() ||
        number(match, "utcStartSeconds") - number(grouped.back().back(), "utcEndSeconds") >= 3600) {
      grouped.emplace_back();
    }
    grouped.back().push_back(match);
  }
  return grouped;
}

// Divides the totals instead of averaging each match's ratio: 10 kills and 5 deaths, then 2 and
// 10, give 12 / 15 = 0.8, not the mean 1.1. Deaths count as at least 1, so an empty list gives 0.
double kd_of(const std::vector<json::value>& matches) {
  double kills = 0, deaths = 0;
  for (const json::value& match : matches) {
    kills += static_cast<double>(stat(match, "kills"));
    deaths += static_cast<double>(stat(match, "deaths"));
  }
  return kills / std::max(deaths, 1.0);
}

// Counts the primary weapon of each match's first loadout only. On a tie the name first in
// alphabetical order wins, because the map is sorted and max_element keeps the first maximum. The
// list must not be empty, as the result is read through the iterator found.
std::string most_used_weapon(const std::vector<json::value>& matches) {
  std::map<std::string, int> uses;
  for (const json::value& match : matches) {
    ++uses[std::string(
        match.at("player").at("loadouts").at(0).at("primaryWeapon").at("name").as_string())];
  }
  return std::max_element(uses.begin(), uses.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

TEST(MadeUpPlay, IsTheSameOnEveryCall) {
  // A second full run is compared with the stored one, so any state carried over from the first
  // call would show.
  const DemoPlay again = made_up_play(sample_matches(), kFriend);
  EXPECT_EQ(again.player_matches, play().player_matches);
  EXPECT_EQ(again.friend_matches, play().friend_matches);
  EXPECT_EQ(again.last_week_ms, play().last_week_ms);
}

TEST(MadeUpPlay, HoldsTheSampleNewestFirstAndEachMatchOnce) {
  const json::array& matches = play().player_matches;
  for (std::size_t i = 0; i < sample_matches().size(); ++i) {
    EXPECT_EQ(matches.at(i), sample_matches().at(i)) << i;
  }
  for (const json::array* history : {&play().player_matches, &play().friend_matches}) {
    std::set<std::string> ids;
    for (std::size_t i = 0; i < history->size(); ++i) {
      // insert reports false in `second` when the id was already in this history. The set is new
      // for each history, since both may hold the same match.
      EXPECT_TRUE(ids.insert(id_of(history->at(i))).second) << id_of(history->at(i));
      if (i > 0) {
        EXPECT_GE(number(history->at(i - 1), "utcEndSeconds"),
                  number(history->at(i), "utcEndSeconds"));
      }
    }
  }
}

TEST(MadeUpPlay, PlaysEveningSessionsOnAFewDaysAWeekForEightWeeks) {
  const std::vector<json::value> matches = made_up_matches();
  // The sample is newest first, so back() is its oldest match. Dividing epoch seconds by 86400
  // gives a UTC day number.
  const std::int64_t first_sample_day = number(sample_matches().back(), "utcStartSeconds") / 86400;
  const std::int64_t first_day = first_sample_day - velmora::demo::kMadeUpDays;
  std::map<std::int64_t, std::set<std::int64_t>> days_by_week;
  for (const std::vector<json::value>& session : sessions(matches)) {
    EXPECT_GE(session.size(), 3u);
    EXPECT_LE(session.size(), 8u);
    const std::int64_t start = number(session.front(), "utcStartSeconds");
    // Evaluated from left to right: 68400 seconds past midnight / 3600 = 19. The division cuts, so
    // a start at 21:59 still passes and one at 22:00 does not.
    const std::int64_t hour = start % 86400 / 3600;
    EXPECT_GE(hour, 18) << start;
    EXPECT_LE(hour, 21) << start;
    const std::int64_t day = start / 86400;
    // Must hold before the week is worked out: a day 3 before the first would give -3 / 7 = 0 and
    // be counted in week 0. With the upper bound, the last day is 55 / 7 = week 7.
    ASSERT_GE(day, first_day);
    ASSERT_LT(day, first_sample_day);
    days_by_week[(day - first_day) / 7].insert(day);
  }
  // A week without play has no entry in the map, so this count, not the loop below, notices an
  // empty week.
  EXPECT_EQ(days_by_week.size(), 8u);
  for (const auto& [week, days] : days_by_week) {
    EXPECT_GE(days.size(), 2u) << week;
    EXPECT_LE(days.size(), 6u) << week;
  }
}

TEST(MadeUpPlay, ImprovesOverTheWeeksWithGoodAndBadNights) {
  const std::vector<json::value> matches = made_up_matches();
  // Counted from the first day played, which can be later than the start of the made-up period. If
  // play began two days in, the last window would cover 12 days instead of 14.
  const std::int64_t first_day = number(matches.front(), "utcStartSeconds") / 86400;
  std::vector<json::value> first_weeks, last_weeks;
  for (const json::value& match : matches) {
    const std::int64_t day = number(match, "utcStartSeconds") / 86400;
    if (day < first_day + 14) first_weeks.push_back(match);
    if (day >= first_day + velmora::demo::kMadeUpDays - 14) last_weeks.push_back(match);
  }
  EXPECT_GT(kd_of(last_weeks), kd_of(first_weeks) + 0.25)
      << kd_of(first_weeks) << " then " << kd_of(last_weeks);
  EXPECT_NE(most_used_weapon(first_weeks), most_used_weapon(last_weeks));

  const double overall = kd_of(matches);
  // Both start at the overall K/D and can only move outwards. With an overall 1.0, some session
  // must fall below 0.75 and another rise above 1.3.
  double worst = overall, best = overall;
  for (const std::vector<json::value>& session : sessions(matches)) {
    worst = std::min(worst, kd_of(session));
    best = std::max(best, kd_of(session));
  }
  EXPECT_LT(worst, overall * 0.75);
  EXPECT_GT(best, overall * 1.3);
}

// The first match of a night is a warm-up: over 30 nights and more, its K/D
// is clearly below that of the second and third, so the report's insights
// have a real difference to tell.
TEST(MadeUpPlay, TheFirstMatchOfANightIsAWarmUp) {
  std::vector<json::value> first, second_and_third;
  for (const std::vector<json::value>& session : sessions(made_up_matches())) {
    first.push_back(session.at(0));
    second_and_third.push_back(session.at(1));
    // Needs sessions of at least three matches; a shorter one makes at() throw and the test fail.
    second_and_third.push_back(session.at(2));
  }
  ASSERT_GE(first.size(), 30u);
  EXPECT_LT(kd_of(first), kd_of(second_and_third) * 0.85)
      << kd_of(first) << " against " << kd_of(second_and_third);
}

TEST(MadeUpPlay, VariesModesMapsAndWeapons) {
  std::set<std::string> modes, maps, weapons;
  for (const json::value& match : made_up_matches()) {
    modes.emplace(match.at("mode").as_string());
    maps.emplace(match.at("map").as_string());
    // Looks at every loadout, unlike most_used_weapon, and at made-up matches only, so the sample
    // cannot help to reach the counts.
    for (const json::value& loadout : match.at("player").at("loadouts").as_array()) {
      weapons.emplace(loadout.at("primaryWeapon").at("name").as_string());
    }
  }
  EXPECT_GE(modes.size(), 7u);
  EXPECT_GE(maps.size(), 12u);
  EXPECT_GE(weapons.size(), 6u);
}

TEST(MadeUpPlay, NumbersOfEachMatchAgree) {
  for (const json::array* history : {&play().player_matches, &play().friend_matches}) {
    for (const json::value& match : *history) {
      const std::int64_t kills = stat(match, "kills");
      const std::int64_t deaths = stat(match, "deaths");
      EXPECT_GE(kills, 0);
      EXPECT_GE(deaths, 0);
      const double kd = match.at("playerStats").at("kdRatio").to_number<double>();
      // The tolerance leaves room for a ratio rounded to two decimals: 7 / 3 kept as 2.33 is off
      // by 0.0033, and rounding is never off by more than 0.005. Without deaths the ratio is the
      // kills themselves.
      EXPECT_NEAR(kd,
                  deaths > 0 ? static_cast<double>(kills) / static_cast<double>(deaths)
                             : static_cast<double>(kills),
                  0.006)
          << id_of(match);
      EXPECT_EQ(stat(match, "shotsFired") - stat(match, "shotsLanded"), stat(match, "shotsMissed"))
          << id_of(match);
      EXPECT_LE(stat(match, "headshots"), kills) << id_of(match);
      EXPECT_LE(stat(match, "timePlayed"),
                number(match, "utcEndSeconds") - number(match, "utcStartSeconds"))
          << id_of(match);
      // The duration is in milliseconds and the times are in seconds: a match of 600 seconds has
      // 600000.
      EXPECT_EQ(number(match, "duration"),
                (number(match, "utcEndSeconds") - number(match, "utcStartSeconds")) * 1000);
    }
  }
}

TEST(MadeUpPlay, TheFriendSharesSomeMatchesWithNumbersOfTheirOwn) {
  std::map<std::string, json::value> player_by_id;
  for (const json::value& match : play().player_matches) player_by_id[id_of(match)] = match;
  std::size_t shared = 0, alone = 0;
  for (const json::value& match : play().friend_matches) {
    EXPECT_EQ(match.at("player").at("username"), json::value("Wren"));
    const auto other = player_by_id.find(id_of(match));
    // An id the player's history lacks means the friend played without them, so there is nothing
    // to compare.
    if (other == player_by_id.end()) {
      ++alone;
      continue;
    }
    ++shared;
    for (const char* key : {"utcStartSeconds", "utcEndSeconds", "mode", "map", "result"}) {
      EXPECT_EQ(match.at(key), other->second.at(key)) << key << " of " << id_of(match);
    }
    // Playing together means one team, yet the account and the numbers must differ, or the
    // friend's match would be a mere copy.
    EXPECT_EQ(match.at("player").at("team"), other->second.at("player").at("team"));
    EXPECT_NE(match.at("player").at("uno"), other->second.at("player").at("uno"));
    EXPECT_NE(match.at("playerStats"), other->second.at("playerStats"));
  }
  EXPECT_GE(shared, 20u);
  EXPECT_GE(alone, 20u);
  // Both sides of "a week ago" hold matches of each.
  for (const json::array* history : {&play().player_matches, &play().friend_matches}) {
    const auto before = std::count_if(history->begin(), history->end(), [](const json::value& m) {
      return number(m, "utcEndSeconds") * 1000 < play().last_week_ms;
    });
    // More than none and fewer than all ended before the moment, which puts matches on both sides.
    EXPECT_GT(before, 0);
    EXPECT_LT(static_cast<std::size_t>(before), history->size());
  }
}

TEST(MadeUpPlay, RefusesASampleWithoutMatches) {
  EXPECT_THROW(made_up_play(json::array{}, kFriend), std::invalid_argument);
  // A match with only an id must be refused as well, with the same exception as an empty sample.
  EXPECT_THROW(made_up_play(json::array{json::object{{"matchID", "1"}}}, kFriend),
               std::invalid_argument);
}

TEST(HistoryPage, AnswersTheBoundsAsked) {
  const json::array& matches = play().player_matches;
  const auto end_ms = [&](std::size_t i) { return number(matches.at(i), "utcEndSeconds") * 1000; };
  // A cutoff later than any match's end, so only the two bounds decide what is on the page.
  constexpr std::int64_t kAlways = INT64_MAX;
  struct Case {
    std::int64_t start_ms, end_ms, played_before_ms;
    // `first` is the index in the whole history of the page's first match, and `count` the size of
    // the page.
    std::size_t first, count;
  };
  // Both bounds are exclusive: between the ends of matches 30 and 20 lie matches 21 to 29, nine in
  // all. With only the lower bound, 0 to 29 qualify and the newest 20 are kept.
  const Case cases[] = {
      {0, 0, kAlways, 0, kHistoryPage},                // the latest page
      {0, end_ms(4), kAlways, 5, kHistoryPage},        // older than a match
      {end_ms(30), end_ms(20), kAlways, 21, 9},        // between two matches
      {end_ms(30), 0, kAlways, 0, kHistoryPage},       // newer than a match
      {0, 0, end_ms(9), 10, kHistoryPage},             // as it was before a match ended
      {0, end_ms(matches.size() - 1), kAlways, 0, 0},  // nothing older than the oldest
      {end_ms(0), 0, kAlways, 0, 0},                   // nothing newer than the newest
  };
  for (const Case& test : cases) {
    const json::array page =
        history_page(matches, test.start_ms, test.end_ms, test.played_before_ms);
    // Stops the test on a wrong size, before the loop compares matches that would be out of step.
    ASSERT_EQ(page.size(), test.count) << test.start_ms << " " << test.end_ms;
    for (std::size_t i = 0; i < page.size(); ++i) {
      EXPECT_EQ(page.at(i), matches.at(test.first + i)) << test.start_ms << " " << test.end_ms;
    }
  }
}

TEST(FriendStats, HaveTheFriendsNameAndNumbersThatAgree) {
  const json::value stats = velmora::parse_json(velmora::testing::read_file(
      std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "stats.json"));
  const json::value made = velmora::demo::friend_stats(stats, kFriend);
  // The whole name with its number stands here, while the friend's matches carry only the part
  // before the "#".
  EXPECT_EQ(made.at("data").at("username"), json::value(kFriend));
  const json::object& player =
      stats.at("data").at("lifetime").at("all").at("properties").as_object();
  const json::object& friend_all =
      made.at("data").at("lifetime").at("all").at("properties").as_object();
  EXPECT_LT(friend_all.at("kills").to_number<double>(), player.at("kills").to_number<double>());
  EXPECT_LT(friend_all.at("kdRatio").to_number<double>(), player.at("kdRatio").to_number<double>());
  // Checked against the friend's own kills and deaths, so a ratio scaled or copied without being
  // worked out again would fail.
  EXPECT_NEAR(
      friend_all.at("kdRatio").to_number<double>(),
      friend_all.at("kills").to_number<double>() / friend_all.at("deaths").to_number<double>(),
      0.0001);
  EXPECT_NEAR(
      friend_all.at("accuracy").to_number<double>(),
      friend_all.at("hits").to_number<double>() / friend_all.at("totalShots").to_number<double>(),
      0.0001);
  // Other favourite weapons: the friend's AK-47 has more kills than the player's, the Kilo fewer.
  const json::value& player_rifles =
      stats.at("data").at("lifetime").at("itemData").at("weapon_assault_rifle");
  const json::value& friend_rifles =
      made.at("data").at("lifetime").at("itemData").at("weapon_assault_rifle");
  const auto kills = [](const json::value& weapons, const char* weapon) {
    return weapons.at(weapon).at("properties").at("kills").to_number<double>();
  };
  // The friend has fewer kills overall, so scaling every weapon down alike would pass the Kilo
  // check but fail this one.
  EXPECT_GT(kills(friend_rifles, "iw8_ar_akilo47"), kills(player_rifles, "iw8_ar_akilo47"));
  EXPECT_LT(kills(friend_rifles, "iw8_ar_kilo433"), kills(player_rifles, "iw8_ar_kilo433"));
}

}  // namespace
