/*
 * Checks the figures that a report draws from a list of archived matches: wins, streaks, records,
 * groups by hour, weekday and match of a session, and this week or month against the last. The
 * tests build matches with match() and at(), hand them over oldest first, and compare the answer
 * with numbers worked out beside them, by hand or with FormTally. Where the calendar matters, TZ
 * is set before the figures are asked for, because days, weeks and months follow the local zone.
 * That variable belongs to the whole process, so the InZone fixture puts the old value back.
 */
#include "tool/report/insight_figures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tool/report/local_calendar.hpp"

namespace velmora::tool {
namespace {

// NaN and infinity go into matches to check that such a number holds no record; NaN kills must
// also give no K/D, and a NaN place no win.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Kolkata is UTC+05:30 all year: its local times convert here without the C library's help.
constexpr std::int64_t kKolkataOffset = 5 * 3600 + 1800;

// Runs a test in a time zone and puts the zone back after it.
class InZone : public ::testing::Test {
 protected:
  // Call this once per test, before asking for figures: a second call would keep the first test
  // zone as the old one, and TearDown would put that back.
  void use_zone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Copied into a string, since the pointer from getenv may not survive the setenv below.
    if (old != nullptr) old_zone_ = old;
    ::setenv("TZ", zone, 1);
    // The C library may keep zone data it has already read, so a refresh follows each change of
    // TZ, here and in TearDown.
    refresh_local_zone();
  }
  void TearDown() override {
    // An empty optional means TZ was not set before; it is then removed, so that later tests get
    // the machine's own zone.
    if (old_zone_) {
      ::setenv("TZ", old_zone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    refresh_local_zone();
  }

 private:
  std::optional<std::string> old_zone_;
};

// Epoch seconds of a wall-clock time at `offset` seconds east of UTC.
std::int64_t at(int year, int month, int day, int hour, int minute, std::int64_t offset) {
  // timegm reads the parts as UTC whatever TZ says, so the expected times do not depend on the
  // zone under test. Taking off the offset turns the local clock into UTC: 00:10 on 9 March at
  // 19800 seconds east is 18:40 on 8 March.
  std::tm parts{};
  // tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return static_cast<std::int64_t>(::timegm(&parts)) - offset;
}

// Builds a ten-minute match. The start doubles as the id, so matches in one list need different
// starts. The score hangs on the kills, 100 for each, and missing kills give no score.
ArchivedMatch match(std::int64_t start, std::optional<double> kills, std::optional<double> deaths,
                    std::string result = "win") {
  ArchivedMatch m;
  m.player = "p";
  m.match_id = std::to_string(start);
  m.start_seconds = start;
  m.end_seconds = start + 600;
  m.result = std::move(result);
  m.kills = kills;
  m.deaths = deaths;
  m.score = kills ? std::optional(*kills * 100) : std::nullopt;
  m.time_played = 600;
  return m;
}

// Multiplayer goes by the result text and Warzone by the placement alone, so a Warzone "win"
// without a placement stays unknown. Unknown is an empty optional, kept apart from a plain false.
TEST(MatchWon, IsAMultiplayerWinOrAWarzoneFirstPlace) {
  struct Case {
    std::string result;
    std::optional<double> placement;
    PlayKind kind;
    std::optional<bool> won;
  };
  const std::vector<Case> cases = {
      {"win", std::nullopt, PlayKind::kMultiplayer, true},
      {"loss", std::nullopt, PlayKind::kMultiplayer, false},
      {"draw", std::nullopt, PlayKind::kMultiplayer, false},
      {"", std::nullopt, PlayKind::kMultiplayer, std::nullopt},
      {"", 1, PlayKind::kWarzone, true},
      {"", 2, PlayKind::kWarzone, false},
      {"win", std::nullopt, PlayKind::kWarzone, std::nullopt},
      {"", kNaN, PlayKind::kWarzone, std::nullopt},
      {"", 0, PlayKind::kWarzone, std::nullopt},
  };
  for (const Case& c : cases) {
    ArchivedMatch m = match(1000, 1, 1, c.result);
    m.placement = c.placement;
    EXPECT_EQ(match_won(m, c.kind), c.won) << c.result;
  }
}

// Three evenings of eight matches: the first six of each go well (K/D 2),
// the seventh and eighth badly; the figures per match number are the sums
// of the matches at that number.
TEST_F(InZone, TheMatchNumberOfASessionShowsTheKdFallingAfterTheSixth) {
  use_zone("UTC0");
  std::vector<ArchivedMatch> matches;
  std::vector<std::vector<const ArchivedMatch*>> at_number(kSessionPositions);
  for (int evening = 0; evening < 3; ++evening) {
    for (int i = 0; i < 8; ++i) {
      // Matches 15 minutes apart stay in one session; the 22 hours between evenings begin a new
      // one.
      const std::int64_t start = at(2026, 3, 2 + evening, 19, 0, 0) + i * 900;
      // The first matches of the three evenings add up to 33 kills over 15 deaths, a K/D of 2.2;
      // the seventh ones to 9 over 36, which is 0.25.
      matches.push_back(i < 6 ? match(start, 10 + evening, 5) : match(start, 3, 6 + i, "loss"));
    }
  }
  // Pointers are taken only once the vector is complete, since push_back may move its elements. i
  // % 8 is the match's place in its evening, from 0.
  for (std::size_t i = 0; i < matches.size(); ++i) at_number[i % 8].push_back(&matches[i]);
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  ASSERT_EQ(insights.by_session_match.size(), kSessionPositions);
  EXPECT_EQ(insights.by_session_match[0].label, "1st");
  EXPECT_EQ(insights.by_session_match[6].label, "7th");
  EXPECT_EQ(insights.by_session_match[9].label, "10th+");
  for (std::size_t n = 0; n < kSessionPositions; ++n) {
    SCOPED_TRACE(n);
    double kills = 0, deaths = 0;
    for (const ArchivedMatch* m : at_number[n]) {
      kills += *m->kills;
      deaths += *m->deaths;
    }
    const FormTally& tally = insights.by_session_match[n].tally;
    EXPECT_EQ(tally.matches(), at_number[n].size());
    // The ninth and tenth positions have no matches here, so there is no K/D to read.
    if (at_number[n].empty()) continue;
    // The expected K/D is total kills over total deaths, not a mean of the matches' own ratios.
    EXPECT_DOUBLE_EQ(*tally.numbers.kd(), kills / deaths);
  }
  EXPECT_GT(*insights.by_session_match[5].tally.numbers.kd(), 1.9);
  EXPECT_LT(*insights.by_session_match[6].tally.numbers.kd(), 0.5);
}

// Thirteen matches 20 minutes apart form one session. The ninth stands alone at index 8, and the
// 10th to 13th, four of them, fall together at index 9.
TEST(InsightsOf, TheTenthMatchAndLaterOnesShareTheLastGroup) {
  std::vector<ArchivedMatch> matches;
  for (int i = 0; i < 13; ++i) matches.push_back(match(1'800'000'000 + i * 1200, 4, 2));
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  EXPECT_EQ(insights.by_session_match[8].tally.matches(), 1u);
  EXPECT_EQ(insights.by_session_match[9].tally.matches(), 4u);
}

// A win streak of an evening that goes on past midnight, with the days in a
// row it spans: the streak counts matches, the days count calendar days of
// the zone.
TEST_F(InZone, AWinStreakAcrossMidnightAndTheDaysInARow) {
  use_zone("Europe/Berlin");
  constexpr std::int64_t kCet = 3600;  // Berlin in winter
  // Two wins before midnight and a third at 00:45 make 3, and the draw on the 14th ends that run.
  // The two wins on the 16th are the current one.
  const std::vector<ArchivedMatch> matches = {
      match(at(2026, 1, 12, 22, 0, kCet), 5, 5, "loss"),
      match(at(2026, 1, 12, 23, 0, kCet), 5, 5, "win"),
      match(at(2026, 1, 12, 23, 40, kCet), 5, 5, "win"),
      match(at(2026, 1, 13, 0, 20, kCet), 5, 5, ""),  // no result: the streak goes on
      match(at(2026, 1, 13, 0, 45, kCet), 5, 5, "win"),
      match(at(2026, 1, 14, 21, 0, kCet), 5, 5, "draw"),
      match(at(2026, 1, 16, 21, 0, kCet), 5, 5, "win"),
      match(at(2026, 1, 16, 21, 30, kCet), 5, 5, "win"),
  };
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  EXPECT_EQ(insights.streaks.wins.longest, 3u);
  EXPECT_EQ(insights.streaks.wins.current, 2u);
  // The 12th, 13th and 14th of January, then the 16th.
  EXPECT_EQ(insights.streaks.days.longest, 3u);
  EXPECT_EQ(insights.streaks.days.current, 1u);
}

// The four matches fall on 4 to 7 May. Seen from the 7th or the 8th the run still counts as 4,
// since a match may yet be played on the 8th; seen from the 9th it is 0, while the longest stays
// 4.
TEST(InsightsOf, ARunOfDaysIsCurrentUpToTheDayAfterItsLast) {
  struct Case {
    std::int64_t reference_days_after;
    std::size_t current;
  };
  const std::int64_t first = at(2026, 5, 4, 20, 0, 0);
  std::vector<ArchivedMatch> matches;
  for (int d = 0; d < 4; ++d) matches.push_back(match(first + d * 86400, 3, 3));
  for (const Case c : std::vector<Case>{{3, 4}, {4, 4}, {5, 0}}) {
    ::setenv("TZ", "UTC0", 1);
    refresh_local_zone();
    const Insights insights =
        insights_of(matches, PlayKind::kMultiplayer, first + c.reference_days_after * 86400);
    EXPECT_EQ(insights.streaks.days.longest, 4u);
    EXPECT_EQ(insights.streaks.days.current, c.current) << c.reference_days_after;
  }
}

TEST(InsightsOf, MatchesWithAKdOfOneOrMoreInARow) {
  // K/D:       1.0   2.0   0.5   none  1.5   none   1.0   none  3.0   0.9   1.2
  const std::vector<std::pair<std::optional<double>, std::optional<double>>> numbers = {
      {4, 4}, {6, 3},    {2, 4}, {std::nullopt, 2}, {3, 2}, {-5, 2},
      {5, 5}, {kNaN, 1}, {9, 3}, {9, 10},           {6, 5}};
  std::vector<ArchivedMatch> matches;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    matches.push_back(match(1'800'000'000 + static_cast<std::int64_t>(i) * 900, numbers[i].first,
                            numbers[i].second));
  }
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  EXPECT_EQ(insights.streaks.kd_one_or_more.longest, 3u);
  EXPECT_EQ(insights.streaks.kd_one_or_more.current, 1u);
}

// Weeks begin on Monday 00:00 in the zone: a match ten minutes after that
// is this week's, one ten minutes before last week's.
TEST_F(InZone, AWeekBeginsOnMondayAtMidnightInTheZone) {
  use_zone("Asia/Kolkata");
  // Wednesday, 2026-03-11 in Kolkata; its week began on Monday the 9th.
  const std::int64_t reference = at(2026, 3, 11, 20, 0, kKolkataOffset);
  struct Case {
    std::int64_t start;
    int week;  // 0 this week, 1 the week before, 2 neither
  };
  // The first two cases both fall on a Sunday in UTC, so only a week cut at the zone's own
  // midnight puts them in different weeks.
  const std::vector<Case> cases = {
      {at(2026, 3, 9, 0, 10, kKolkataOffset), 0},   // Sunday 18:40 in UTC
      {at(2026, 3, 8, 23, 50, kKolkataOffset), 1},  // Sunday 18:20 in UTC
      {at(2026, 3, 2, 0, 0, kKolkataOffset), 1},    // last week's first minute
      {at(2026, 3, 1, 23, 59, kKolkataOffset), 2},  // the week before last
      {at(2026, 3, 11, 19, 0, kKolkataOffset), 0},
  };
  std::vector<ArchivedMatch> matches;
  std::vector<FormTally> expected(3);
  for (const Case& c : cases) {
    matches.push_back(match(c.start, 7 + c.start % 5, 4, c.start % 2 ? "win" : "loss"));
    // The expected tallies use the same FormTally as the answer, so what is under test is the week
    // each match is put into.
    expected[static_cast<std::size_t>(c.week)].add(matches.back(), PlayKind::kMultiplayer);
  }
  // The cases stand in the order of what they probe, not of time, so the matches are put oldest
  // first.
  std::sort(matches.begin(), matches.end(), [](const ArchivedMatch& a, const ArchivedMatch& b) {
    return a.start_seconds < b.start_seconds;
  });
  const Periods periods = periods_of(matches, PlayKind::kMultiplayer, reference);
  EXPECT_EQ(periods.weeks.current.matches(), expected[0].matches());
  EXPECT_EQ(periods.weeks.previous.matches(), expected[1].matches());
  EXPECT_EQ(periods.weeks.current.numbers.kd(), expected[0].numbers.kd());
  EXPECT_EQ(periods.weeks.previous.win_rate(), expected[1].win_rate());
  // All five are March's.
  EXPECT_EQ(periods.months.current.matches(), cases.size());
  EXPECT_EQ(periods.months.previous.matches(), 0u);
}

// The matches just after midnight on 1 February and 1 March still belong to the month before in
// UTC, so months cut at UTC midnight would leave March with no match.
TEST_F(InZone, AMonthBeginsOnItsFirstDayAtMidnightInTheZone) {
  use_zone("Asia/Kolkata");
  const std::int64_t reference = at(2026, 3, 11, 20, 0, kKolkataOffset);
  const std::vector<ArchivedMatch> matches = {
      match(at(2026, 1, 31, 23, 50, kKolkataOffset), 1, 1, "win"),   // neither
      match(at(2026, 2, 1, 0, 5, kKolkataOffset), 8, 2, "win"),      // February
      match(at(2026, 2, 28, 23, 50, kKolkataOffset), 2, 4, "loss"),  // February
      match(at(2026, 3, 1, 0, 10, kKolkataOffset), 6, 3, "win"),     // March
  };
  const Periods periods = periods_of(matches, PlayKind::kMultiplayer, reference);
  EXPECT_EQ(periods.months.current.matches(), 1u);
  EXPECT_EQ(periods.months.previous.matches(), 2u);
  // February has 10 kills over 6 deaths, about 1.67; the mean of its two ratios, 4 and 0.5, would
  // be 2.25.
  EXPECT_DOUBLE_EQ(*periods.months.previous.numbers.kd(), (8.0 + 2) / (2 + 4));
  EXPECT_DOUBLE_EQ(*periods.months.previous.win_rate(), 0.5);
  // 6 kills give a score of 600, played in 600 seconds or 10 minutes: 60 a minute.
  EXPECT_DOUBLE_EQ(*periods.months.current.numbers.score_per_minute(), 600.0 / 10);
}

// The bars by hour and day are the sums of the matches the test puts there.
TEST_F(InZone, HoursAndDaysAreTheZonesOwn) {
  use_zone("Asia/Kolkata");
  std::vector<ArchivedMatch> matches;
  // Forty steps cover more than eight days, so each weekday gets a match. Deaths run from 1 to 3,
  // never 0.
  for (int i = 0; i < 40; ++i) {
    // Every 5 h 10 min from Monday 2026-03-02 00:00 in Kolkata.
    matches.push_back(match(at(2026, 3, 2, 0, 0, kKolkataOffset) + i * 18600, i % 7, 1 + i % 3,
                            i % 3 ? "win" : "loss"));
  }
  std::vector<FormTally> hours(24), days(7);
  for (const ArchivedMatch& m : matches) {
    // With the offset added, the remainder by 86400 is the local time of day and the quotient the
    // local day. The second match, at 05:10, lands in hour 5.
    const std::int64_t local = m.start_seconds + kKolkataOffset;
    hours[static_cast<std::size_t>((local % 86400) / 3600)].add(m, PlayKind::kMultiplayer);
    // 1970-01-01 was a Thursday (3 counted from Monday).
    days[static_cast<std::size_t>((local / 86400 + 3) % 7)].add(m, PlayKind::kMultiplayer);
  }
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  ASSERT_EQ(insights.by_hour.size(), 24u);
  ASSERT_EQ(insights.by_weekday.size(), 7u);
  EXPECT_EQ(insights.by_hour[21].label, "21:00");
  EXPECT_EQ(insights.by_weekday[0].label, "Monday");
  // Hours without a match are compared too: kd() is compared as an optional, so both sides must
  // have a K/D or both have none.
  for (std::size_t h = 0; h < 24; ++h) {
    EXPECT_EQ(insights.by_hour[h].tally.matches(), hours[h].matches()) << h;
    EXPECT_EQ(insights.by_hour[h].tally.numbers.kd(), hours[h].numbers.kd()) << h;
  }
  for (std::size_t d = 0; d < 7; ++d) {
    EXPECT_EQ(insights.by_weekday[d].tally.matches(), days[d].matches()) << d;
    EXPECT_EQ(insights.by_weekday[d].tally.win_rate(), days[d].win_rate()) << d;
  }
}

// A record names its match by index in the list. Matches 1 and 3 both have 30 kills, and the
// earlier one must hold the record.
TEST(InsightsOf, RecordsAreTheBestMatchesAndAKdRecordNeedsFiveDeaths) {
  std::vector<ArchivedMatch> matches = {
      match(1'800'000'000, 20, 4),    // K/D 5 from only 4 deaths: no K/D record
      match(1'800'001'000, 30, 10),   // most kills; K/D 3
      match(1'800'002'000, 18, 5),    // K/D 3.6 from 5 deaths: the record
      match(1'800'003'000, 30, 20),   // as many kills, later: the earlier keeps it
      match(1'800'004'000, kNaN, 5),  // no number is a record
      match(1'800'005'000, kInfinity, 5), match(1'800'006'000, -50, 5),
  };
  matches[2].damage_done = 4000;
  matches[3].damage_done = kInfinity;
  matches[4].damage_done = -1e300;
  // 1e308 * 10 passes the largest double and becomes infinity, so the best score stays the 3000
  // that 30 kills gave match 1.
  matches[5].score = 1e308 * 10;
  const Insights insights =
      insights_of(matches, PlayKind::kMultiplayer, matches.back().start_seconds);
  ASSERT_TRUE(insights.records.kills);
  EXPECT_EQ(insights.records.kills->match, 1u);
  EXPECT_EQ(insights.records.kills->value, 30);
  ASSERT_TRUE(insights.records.kd);
  EXPECT_EQ(insights.records.kd->match, 2u);
  EXPECT_DOUBLE_EQ(insights.records.kd->value, 3.6);
  ASSERT_TRUE(insights.records.score);
  EXPECT_EQ(insights.records.score->match, 1u);
  ASSERT_TRUE(insights.records.damage);
  EXPECT_EQ(insights.records.damage->match, 2u);
  // These two stay empty for multiplayer, although the matches here are wins.
  EXPECT_FALSE(insights.records.placement);
  EXPECT_FALSE(insights.records.kills_in_win);
}

// First place comes at indices 1, 4 and 6. The earliest holds the place record; the 9 kills at
// index 4 beat the 4 at index 1 and come before the equal 9 at index 6. The 40 kills at index 2
// are the most kills, but with a NaN place they are no win.
TEST(InsightsOf, WarzoneRecordsAreTheBestPlaceAndTheMostKillsInAWin) {
  const std::vector<std::pair<std::optional<double>, double>> places_and_kills = {
      {3, 12}, {1, 4}, {kNaN, 40}, {0, 30}, {1, 9}, {2, 25}, {1, 9}};
  std::vector<ArchivedMatch> matches;
  for (std::size_t i = 0; i < places_and_kills.size(); ++i) {
    ArchivedMatch m = match(1'800'000'000 + static_cast<std::int64_t>(i) * 2000,
                            places_and_kills[i].second, 3, "");
    m.mode_type = "wz";
    m.placement = places_and_kills[i].first;
    matches.push_back(m);
  }
  const Insights insights = insights_of(matches, PlayKind::kWarzone, matches.back().start_seconds);
  ASSERT_TRUE(insights.records.placement);
  EXPECT_EQ(insights.records.placement->match, 1u);
  EXPECT_EQ(insights.records.placement->value, 1);
  ASSERT_TRUE(insights.records.kills_in_win);
  EXPECT_EQ(insights.records.kills_in_win->match, 4u);
  EXPECT_EQ(insights.records.kills_in_win->value, 9);
  EXPECT_EQ(insights.records.kills->match, 2u);
  // Wins in a row are multiplayer's only.
  EXPECT_EQ(insights.streaks.wins.longest, 0u);
  // With 3 deaths each and at least 4 kills, the seven matches all have a K/D above 1.
  EXPECT_EQ(insights.streaks.kd_one_or_more.longest, places_and_kills.size());
}

// Gives a group a chosen K/D: each match has 4 deaths and kd * 4 kills, so the ratio of the sums
// is kd whatever the count. A K/D of 1.5 means 6 kills a match.
FormGroup group_of(std::string label, std::size_t matches, double kd) {
  FormGroup group{std::move(label), {}};
  for (std::size_t i = 0; i < matches; ++i) {
    group.tally.add(match(1'800'000'000 + static_cast<std::int64_t>(i), kd * 4, 4),
                    PlayKind::kMultiplayer);
  }
  return group;
}

// The sentence compares the best and the worst group with 30 matches each at
// least; 29 are not enough.
TEST(ClearestDifference, NeedsTwoGroupsOfThirtyMatches) {
  struct Case {
    std::vector<std::pair<std::size_t, double>> groups;  // matches, K/D
    std::optional<std::pair<std::size_t, std::size_t>> best_and_worst;
  };
  // In the fourth case the highest K/D, 5, has only 29 matches and is passed over, so 1.5 is best
  // and 0.5 worst. The answers, 2 and 3, are indices in the full list, skipped groups included.
  const std::vector<Case> cases = {
      {{{30, 2}, {30, 1}}, std::pair<std::size_t, std::size_t>{0, 1}},
      {{{30, 2}, {29, 1}}, std::nullopt},
      {{{29, 2}, {30, 1}}, std::nullopt},
      {{{30, 1}, {29, 5}, {31, 1.5}, {40, 0.5}}, std::pair<std::size_t, std::size_t>{2, 3}},
      {{{300, 1}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<FormGroup> groups;
    for (const auto& [matches, kd] : c.groups) groups.push_back(group_of("g", matches, kd));
    const std::optional<ClearestDifference> found = clearest_difference(groups);
    // ASSERT ends the test on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(found.has_value(), c.best_and_worst.has_value()) << c.groups.size();
    if (!found) continue;
    EXPECT_EQ(found->best, c.best_and_worst->first);
    EXPECT_EQ(found->worst, c.best_and_worst->second);
  }
}

}  // namespace
}  // namespace velmora::tool
