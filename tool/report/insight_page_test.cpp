/*
 * Checks the HTML and chart data that insights_part writes for small sets of matches built by
 * hand. The fixture fixes the time zone to UTC, and its part_of sorts the matches, works out the
 * insights and periods at one reference moment and runs the writer as a page would. It returns the
 * HTML and leaves the chart data, as JSON, in the fixture, so a test reads the charts only after
 * that call. Sentences are picked out of the HTML by their data-field and compared word for word.
 * One test needs no page and checks record_matches directly.
 */
#include "tool/report/insight_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tool/report/local_calendar.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Monday 2026-03-09 00:00 UTC.
constexpr std::int64_t kMonday = 1773014400;

// The start time doubles as the match id, so matches of one test need different starts. Score
// follows kills (8 kills give 800), and the result is a win unless the caller says otherwise,
// which matters to tests of win rates.
ArchivedMatch match(std::int64_t start, double kills, double deaths, std::string result = "win") {
  ArchivedMatch m;
  m.player = "p";
  m.match_id = std::to_string(start);
  m.start_seconds = start;
  m.end_seconds = start + 600;
  m.result = std::move(result);
  m.kills = kills;
  m.deaths = deaths;
  m.score = kills * 100;
  m.time_played = 600;
  return m;
}

class InsightPart : public ::testing::Test {
 protected:
  // The expected hours and week borders are written in UTC. TZ has to be set before the zone is
  // refreshed, or the refresh would still see the machine's own zone.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    refresh_local_zone();
  }
  // Refreshes again after TZ is removed, so that the zone forced for one test does not carry over
  // into the next.
  void TearDown() override {
    ::unsetenv("TZ");
    refresh_local_zone();
  }

  // The part of `matches` (sorted here) as the page writes it, with its charts' data.
  std::string part_of(std::vector<ArchivedMatch> matches, std::string_view player = "p",
                      PlayKind kind = PlayKind::kMultiplayer,
                      std::optional<std::int64_t> at = std::nullopt) {
    // The indices in the insights and in the row links count from the oldest match, so the order
    // must be settled before anything is worked out. The vector is a copy; the caller's order
    // stays as it was.
    std::sort(matches.begin(), matches.end(), [](const ArchivedMatch& a, const ArchivedMatch& b) {
      return a.start_seconds < b.start_seconds;
    });
    // An explicit moment wins, even over newer or older matches; otherwise the newest match sets
    // it. The empty case is tested before back(), which needs at least one element.
    const std::int64_t reference = at                ? *at
                                   : matches.empty() ? kMonday
                                                     : matches.back().start_seconds;
    const Insights insights = insights_of(matches, kind, reference);
    const Periods periods = periods_of(matches, kind, reference);
    PageWriter page;
    // The source holds references to the insights and periods, so both are named locals that live
    // until the part is written.
    insights_part(page,
                  {player, matches, kind, insights, periods, Html("all-player-0"), reference});
    charts_ = boost::json::serialize(page.take_charts());
    return page.out().text();
  }

  // Overwritten by each part_of call; a test that builds two parts sees only the charts of the
  // second.
  std::string charts_;
};

// The text of the element with data-field="field", tags left out.
std::string field_text(const std::string& html, const std::string& field) {
  const std::string marker = "data-field=\"" + field + "\"";
  // A missing field comes back as a text naming it, so a failed comparison shows which field was
  // absent.
  std::size_t start = html.find(marker);
  if (start == std::string::npos) return "(no " + field + ")";
  start = html.find('>', start) + 1;
  // The element ends at the first closing tag of its kind: texts here hold no nested ones.
  std::size_t end = html.find("</", start);
  // Links and times may stand inside a field, so their closing tags do not end it. Adding 3 steps
  // past the "</" and one letter, so the search cannot find the same tag again.
  while (html.compare(end, 7, "</time>") == 0 || html.compare(end, 4, "</a>") == 0) {
    end = html.find("</", end + 3);
  }
  // Drops the opening and closing tags of the links and times kept inside, leaving the words a
  // reader sees.
  return std::regex_replace(html.substr(start, end - start), std::regex("<[^>]*>"), "");
}

// `count` matches at `hour` UTC on following days with the given kills and deaths.
void add_at_hour(std::vector<ArchivedMatch>& matches, std::size_t count, int hour, double kills,
                 double deaths) {
  for (std::size_t i = 0; i < count; ++i) {
    // Match 0 lies 40 days before kMonday and each later one a day earlier, so the list is built
    // newest first and relies on part_of to sort it.
    matches.push_back(match(
        kMonday - static_cast<std::int64_t>(i) * 86400 - 40 * 86400 + hour * 3600, kills, deaths));
  }
}

// The sentence under the hours' chart at the rule's edge: 30 matches a side tell, 29 do not.
TEST_F(InsightPart, TheSentenceNeedsThirtyMatchesOnEachSide) {
  struct Case {
    std::size_t evening, morning;
    bool tells;
  };
  // The second and third cases put the short side once in the morning and once in the evening, so
  // a check of only the best or only the worst group would fail one of them.
  for (const Case c : std::vector<Case>{{30, 30, true}, {30, 29, false}, {29, 30, false}}) {
    SCOPED_TRACE(std::to_string(c.evening) + " against " + std::to_string(c.morning));
    std::vector<ArchivedMatch> matches;
    // Thirty matches of 8 kills and 4 deaths give 240 / 120 = 2.00; the morning's 4 and 4 give
    // 1.00. The K/D does not depend on the count, so only the number of matches changes the
    // sentence.
    add_at_hour(matches, c.evening, 21, 8, 4);
    add_at_hour(matches, c.morning, 9, 4, 4);
    const std::string sentence = field_text(part_of(matches), "insight-hour");
    if (c.tells) {
      EXPECT_EQ(sentence,
                "Your K/D is highest at 21:00 (2.00 over 30 matches) and lowest at 09:00 (1.00 "
                "over 30 matches).");
    } else {
      EXPECT_THAT(sentence, HasSubstr("Not enough matches yet to tell"));
      EXPECT_THAT(sentence, Not(HasSubstr("highest")));
    }
  }
}

// With play at 09:00 and 21:00 only, the chart spans 21 - 9 + 1 = 13 hours. Hours inside the span
// without a match keep a label and a place, which keeps labels, counts, flags and values aligned
// by index.
TEST_F(InsightPart, BarsOnFewMatchesAreMarkedNotLeftOut) {
  std::vector<ArchivedMatch> matches;
  add_at_hour(matches, 30, 21, 8, 4);
  add_at_hour(matches, 3, 9, 4, 4);
  part_of(matches);
  const boost::json::value charts = parse_json(charts_);
  const boost::json::object& hours = charts.at("c0").as_object();
  // From the first hour played to the last; the empty ones between are bars too.
  ASSERT_EQ(hours.at("labels").as_array().size(), 13u);
  EXPECT_EQ(hours.at("labels").at(0), "09:00 (3, few matches)");
  EXPECT_EQ(hours.at("labels").at(1), "10:00 (0, few matches)");
  EXPECT_EQ(hours.at("labels").at(12), "21:00 (30)");
  EXPECT_EQ(hours.at("few").at(0), true);
  EXPECT_EQ(hours.at("few").at(12), false);
  EXPECT_EQ(hours.at("counts").at(0), 3);
  // Three matches of 4 kills and 4 deaths make 12 / 12 = 1.0. An hour without matches has no K/D
  // at all, so its value is null and not 0.
  EXPECT_EQ(hours.at("series").at(0).at("values").at(0), 1.0);
  EXPECT_EQ(hours.at("series").at(0).at("values").at(1), nullptr);
  // The days of the week and the matches of a session are all there.
  EXPECT_EQ(charts.at("c1").at("labels").as_array().size(), 7u);
  EXPECT_EQ(charts.at("c2").at("labels").as_array().size(), kSessionPositions);
}

// This week against last week in words, from the matches of each week.
TEST_F(InsightPart, TheWeeksChangeIsWrittenOut) {
  struct Case {
    double this_kills, last_kills;
    std::string kd, matches;
  };
  const std::vector<Case> cases = {
      {112, 104, "K/D 1.12, up 0.08 on last week", "2 matches, 1 more than last week"},
      {96, 104, "K/D 0.96, down 0.08 on last week", "2 matches, 1 more than last week"},
      {104, 104, "K/D 1.04, the same as last week", "2 matches, 1 more than last week"},
  };
  // Two matches of this week split the kills evenly: 112 becomes 56 and 56 over 50 + 50 deaths, so
  // 1.12 against last week's 104 / 100 = 1.04, up 0.08.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kd);
    // Three days before Monday is the Friday of the week before, and the other two fall on Monday
    // itself. One win in two is 50%, against one loss, 0%, in the last week.
    const std::vector<ArchivedMatch> matches = {
        match(kMonday - 3 * 86400, c.last_kills, 100, "loss"),
        match(kMonday + 3600, c.this_kills / 2, 50, "win"),
        match(kMonday + 7200, c.this_kills / 2, 50, "loss"),
    };
    const std::string part = part_of(matches);
    EXPECT_EQ(field_text(part, "week-kd"), c.kd);
    EXPECT_EQ(field_text(part, "week-matches"), c.matches);
    EXPECT_EQ(field_text(part, "week-win-rate"), "Win rate 50%, up 50 points on last week");
  }
}

TEST_F(InsightPart, AWeekWithoutMatchesIsSaidSo) {
  // A count can be compared with an empty week, as 1 against 0, but a K/D cannot, so the two
  // sentences differ.
  const std::string part = part_of({match(kMonday + 3600, 5, 5)});
  EXPECT_EQ(field_text(part, "week-kd"), "K/D 1.00; no matches last week to compare with");
  EXPECT_EQ(field_text(part, "week-matches"), "1 match, 1 more than last week");
  // The report's newest match is another player's, two weeks later.
  const std::string old =
      part_of({match(kMonday - 20 * 86400, 5, 5)}, "p", PlayKind::kMultiplayer, kMonday);
  EXPECT_EQ(field_text(old, "week-kd"), "K/D: no matches this week");
}

// Each record links to the row of its match; the K/D record's rule is on the page.
TEST_F(InsightPart, RecordsLinkToTheirMatchesRows) {
  // Each record asked for below belongs to a different match, so the three links prove that the
  // row follows the record. The first match has the higher ratio, 25 / 4 = 6.25, but only 4
  // deaths; the K/D record goes to the second, 12 / 5 = 2.40.
  std::vector<ArchivedMatch> matches = {match(kMonday, 25, 4), match(kMonday + 900, 12, 5),
                                        match(kMonday + 1800, 3, 9)};
  matches[2].damage_done = 5000;
  const std::string part = part_of(matches);
  EXPECT_EQ(field_text(part, "record-kills"), "25");
  EXPECT_EQ(field_text(part, "record-kd"), "2.40");
  EXPECT_EQ(field_text(part, "record-damage"), "5,000");
  EXPECT_THAT(part, HasSubstr("href=\"#all-player-0-match-0\""));
  EXPECT_THAT(part, HasSubstr("href=\"#all-player-0-match-1\""));
  EXPECT_THAT(part, HasSubstr("href=\"#all-player-0-match-2\""));
  EXPECT_THAT(part, HasSubstr("at least 5 deaths"));
  EXPECT_THAT(part, HasSubstr("at least 30 matches"));
}

// Index 4 holds two records and must come out once. Matches are indexed oldest first, so newest
// first means falling indices: 9, 4, 1.
TEST(RecordMatches, AreEachRecordsMatchOnceNewestFirst) {
  Records records;
  records.kills = Record{4, 30};
  records.kd = Record{9, 3};
  records.score = Record{4, 3000};
  records.kills_in_win = Record{1, 12};
  EXPECT_EQ(record_matches(records), (std::vector<std::size_t>{9, 4, 1}));
}

// The results are left empty, so the win can come only from the placement. The match with 9 kills
// finished third and does not count; the record for kills in a win is therefore the 4 of the match
// placed first.
TEST_F(InsightPart, WarzoneRecordsAndFieldsAreItsOwn) {
  std::vector<ArchivedMatch> matches = {match(kMonday, 9, 3, ""), match(kMonday + 2000, 4, 2, "")};
  matches[0].placement = 3;
  matches[1].placement = 1;
  for (ArchivedMatch& m : matches) m.mode_type = "wz";
  const std::string part = part_of(matches, "p", PlayKind::kWarzone);
  EXPECT_EQ(field_text(part, "wz-record-placement"), "1st");
  EXPECT_EQ(field_text(part, "wz-record-kills-in-win"), "4");
  EXPECT_THAT(part, Not(HasSubstr("data-field=\"record-")));
  EXPECT_THAT(part, Not(HasSubstr("wz-streak-wins")));
}

// The name contains markup and an apostrophe. It must not appear as a raw tag in the HTML or in
// the chart data, two outputs written by different routes.
TEST_F(InsightPart, ThePlayersNameStaysText) {
  const std::string part = part_of({match(kMonday, 5, 5)}, "<b>O'Neil</b>");
  EXPECT_THAT(part, Not(HasSubstr("<b>")));
  EXPECT_THAT(charts_, Not(HasSubstr("<b>")));
}

}  // namespace
}  // namespace velmora::tool
