/*
 * Checks the report page from the outside: match lists go in, the finished HTML comes back as one
 * string, and the assertions search it. Generated matches, often with a few fields overwritten,
 * pass through page_of; the helpers then cut the string down to a time range, a Warzone section, a
 * player or a lifetime part, and data_of yields the JSON behind the charts. The cutting goes by
 * exact markup, so a changed class, id or data attribute on the page must be changed here too.
 * Expected figures are either written out or summed again from the same matches. Times hang on
 * kLastStart, so results do not depend on the clock.
 */
#include "tool/report/page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/made_up_matches.hpp"
#include "tool/report/axis_scale.hpp"
#include "tool/report/number_text.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::kLastStart;
using velmora::testing::occurrences;

// The page of `matches`; the first player gets `snapshots`.
std::string page_of(const std::vector<ArchivedMatch>& matches,
                    std::vector<LifetimeSnapshot> snapshots = {}) {
  // Grouping comes first because snapshots belong to a player, not to a match. The first report is
  // that of the player with the most matches, so a test that passes snapshots must give their
  // owner the most rows.
  std::vector<PlayerReport> players = reports_by_player(matches);
  // The check keeps an empty archive, which has no first player, from indexing an empty vector.
  if (!players.empty()) players[0].snapshots = std::move(snapshots);
  // The page is made one hour after the newest match of the tests, a fixed moment, so the same
  // matches fall into the same ranges on each run.
  return report_page(players, kLastStart + 3600);
}

// A snapshot of lifetime statistics with these figures.
LifetimeSnapshot snapshot(std::int64_t taken_at, double kills, double deaths, double spm) {
  // Only the first three fields are set. Title and mode type keep their defaults, which the page
  // shows as Modern Warfare multiplayer; of_title sets others. The play time of 1,729,887 seconds
  // is 20 days (1,728,000) and 1,887 seconds, hence "20 d 0 h". No wins are given, so the win rate
  // has nothing to show.
  return {taken_at, "Kestrel#4820175",
          boost::json::object{
              {"all", boost::json::object{{"properties", boost::json::object{
                                                             {"kills", kills},
                                                             {"deaths", deaths},
                                                             {"scorePerMinute", spm},
                                                             {"timePlayedTotal", 1729887},
                                                         }}}}}};
}

// The text of the <script type="application/json"> element.
std::string data_of(const std::string& page) {
  // This must match the page's opening tag to the letter, attribute order included, because the
  // data is taken to start right behind it.
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t start = page.find(open) + open.size();
  // The first closing tag ends the data. That holds because the page writes "<" inside the data as
  // an escape; a raw "</script>" in a name would cut the text short here and the parse after it
  // would fail.
  return page.substr(start, page.find("</script>", start) - start);
}

// Puts markup in three places that come from the data: the player's name, a mode and a map. The
// same texts end up both in HTML and in the JSON inside a script element, which need different
// escapes, so both are checked.
TEST(ReportPage, TextsFromTheDataStayText) {
  std::vector<ArchivedMatch> matches =
      testing::made_up_matches(testing::kMarkupPlayer, 5, kLastStart, 3);
  // The leading closing tag is the part that matters: unescaped inside the data element, it would
  // end that element early and the rest would be read as a new script.
  matches[0].mode = "</script><script>alert('mode')</script>";
  matches[1].map = "<img src=x onerror=alert(1)>";
  const std::string page = page_of(matches);
  // The page's own four script elements and nothing else.
  EXPECT_EQ(occurrences(page, "<script"), 4u);
  // Opening and closing tags are counted apart, since a text holding only "</script>" would leave
  // the count of opening tags unchanged.
  EXPECT_EQ(occurrences(page, "</script>"), 4u);
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(
      page,
      HasSubstr(
          "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; O&#39;Neil &amp; &quot;Co&quot;"));
  // Finding the escaped form shows that the map's name is still displayed; the absence of "<img"
  // alone would also hold if the name had been dropped.
  EXPECT_THAT(page, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
  // The chart data: "<" only as \u003c, and the names come back whole.
  const std::string data = data_of(page);
  EXPECT_EQ(data.find('<'), std::string::npos);
  EXPECT_THAT(data, HasSubstr(R"(\u003c/script\u003e\u003cscript\u003ealert('mode'))"));
  const boost::json::value parsed = velmora::parse_json(data);
  EXPECT_THAT(boost::json::serialize(parsed), HasSubstr("</script><script>alert('mode')</script>"));
}

TEST(ReportPage, ForbidsEveryNetworkLoadAndAllowsOnlyItsOwnScripts) {
  const std::string page = page_of(testing::made_up_matches("p", 30, kLastStart, 1));
  std::smatch policy;
  // The policy's own sources are in single quotes, so the pattern can read up to the next double
  // quote. The match refers into `page`, which has to outlive it; the copy taken below does not.
  ASSERT_TRUE(std::regex_search(
      page, policy, std::regex("http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\"")));
  const std::string csp = policy[1].str();
  EXPECT_THAT(csp, HasSubstr("default-src 'none'"));
  // Browsers that know hashes ignore 'unsafe-inline' in a directive that also lists a hash. These
  // two checks keep the keyword from standing right before a hash or first in script-src; another
  // directive, such as the one for styles, may still have it.
  EXPECT_THAT(csp, Not(HasSubstr("unsafe-inline' 'sha")));
  EXPECT_THAT(csp, Not(HasSubstr("script-src 'unsafe-inline'")));
  // Three hashes go with the four script elements counted in the test above, because the
  // application/json element is data that browsers do not run.
  EXPECT_EQ(occurrences(csp, "'sha256-"), 3u);
  // No element loads anything from elsewhere.
  EXPECT_FALSE(std::regex_search(page, std::regex(R"re((src|href)="(?!#))re")));
}

// Thinning may change what is drawn but not what is counted: the cards and captions must still
// speak of all 5,000 matches while no timeline series exceeds kMaxChartPoints.
TEST(ReportPage, ThinsLongSeriesButCountsEveryMatch) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 5000, kLastStart, 1);
  const std::string page = page_of(matches);
  const boost::json::value data = velmora::parse_json(data_of(page));
  const boost::json::object& charts = data.at("charts").as_object();
  std::size_t full = 0;
  for (const auto& [id, chart] : charts) {
    if (chart.at("kind") != "timeline") continue;
    for (const boost::json::value& series : chart.at("series").as_array()) {
      const std::size_t points = series.at("points").as_array().size();
      EXPECT_LE(points, kMaxChartPoints) << id;
      // The comparison adds 1 for a series that sits exactly at the cap, which a series reaches
      // when it had at least that many values to draw.
      full += points == kMaxChartPoints;
    }
  }
  // Of all matches: K/D with the last 20, score per minute, accuracy with
  // headshots per kill, damage.
  EXPECT_EQ(full, 6u);
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">5,000<"));
  // The caption names both numbers, so a reader of the chart knows that it shows 1 match in 5.
  EXPECT_THAT(page, HasSubstr("Of its 5,000 matches, 1,000 evenly spread ones are drawn."));
}

TEST(ReportPage, SeveralPlayersGetAComparisonThenASectionEach) {
  // Rook's rows are put in first though Rook has fewer, so the order on the page cannot simply be
  // the order of the input.
  std::vector<ArchivedMatch> matches = testing::made_up_matches("Rook#7730541", 40, kLastStart, 2);
  for (ArchivedMatch& match : testing::made_up_matches("Kestrel#4820175", 60, kLastStart, 1)) {
    matches.push_back(match);
  }
  const std::string page = page_of(matches);
  // Each find returns the first place its marker occurs, so the comparisons below are about first
  // appearances on the page.
  const std::size_t comparison = page.find("<section class=\"friends\">");
  const std::size_t kestrel = page.find("data-player=\"Kestrel#4820175\"");
  const std::size_t rook = page.find("data-player=\"Rook#7730541\"");
  ASSERT_NE(comparison, std::string::npos);
  EXPECT_LT(comparison, kestrel);
  EXPECT_LT(kestrel, rook);  // most matches first
  // The headline number is the sum over both players, 40 + 60.
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">100<"));
  EXPECT_THAT(page, HasSubstr("<h1>Match report: 2 players</h1>"));
}

// The part of `page` that is the view of `range`.
std::string view_of(const std::string& page, std::string_view range) {
  // The closing quote after the key makes the whole key match, so one key that begins like another
  // cannot be taken for it.
  const std::size_t start =
      page.find("<div class=\"view\" data-range=\"" + std::string(range) + "\"");
  if (start == std::string::npos) return {};
  // A view ends where the next begins. For the last one, find gives npos and substr stops at the
  // end of the page, so that view also includes what follows the views, such as the lifetime part.
  // A range that is not on the page gives an empty string.
  return page.substr(start, page.find("<div class=\"view\"", start + 1) - start);
}

// Recounts the matches of each range here and compares with the cards of its view. The K/D is
// total kills over total deaths, not the mean of the matches' ratios.
TEST(ReportPage, EachTimeRangeCountsOnlyItsMatches) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 120, kLastStart, 1);
  const std::string page = page_of(matches);
  for (const TimeRange& range : kTimeRanges) {
    std::size_t in_range = 0, kills = 0, deaths = 0;
    for (const ArchivedMatch& match : matches) {
      // Zero days means all matches. The cutoff is counted back from kLastStart and is exclusive:
      // for 7 days, a match exactly 604,800 seconds before it is out and one a second later is in.
      if (range.days > 0 && match.start_seconds <= kLastStart - range.days * 86400) continue;
      ++in_range;
      kills += static_cast<std::size_t>(*match.kills);
      deaths += static_cast<std::size_t>(*match.deaths);
    }
    // A range without matches would make the checks below say little, so the made-up matches have
    // to reach into the shortest one.
    ASSERT_GT(in_range, 0u) << range.key;
    const std::string view = view_of(page, range.key);
    EXPECT_THAT(view, HasSubstr("data-field=\"matches\">" + std::to_string(in_range) + "<"))
        << range.key;
    EXPECT_THAT(view, HasSubstr("data-field=\"kd\">" +
                                fixed_number(static_cast<double>(kills) / deaths, 2) + "<"))
        << range.key;
  }
  // Only rows without attributes are counted, as "<tr id=" and "<tr data-player=" do not match.
  // The 7-day view is cut at the end of the page and still has to have fewer.
  EXPECT_LT(occurrences(view_of(page, "last-7-days"), "<tr>"),
            occurrences(view_of(page, "all"), "<tr>"));
  // Only the first view shows before the page's script chose one.
  EXPECT_EQ(occurrences(page, "<div class=\"view\" data-range="), 4u);
  // Three of the four views start hidden; a further element, the error list, ends its tag the same
  // way.
  EXPECT_EQ(occurrences(page, "\" hidden>"), 3u + 1u);  // and the error list
}

TEST(ReportPage, FriendsGetALeaderboardAndTheirMatchesTogether) {
  std::vector<ArchivedMatch> kestrel =
      testing::made_up_matches("Kestrel#4820175", 10, kLastStart, 1);
  std::vector<ArchivedMatch> rook = testing::made_up_matches("Rook#7730541", 8, kLastStart, 2);
  // Three matches of both, won together.
  for (std::size_t i = 0; i < 3; ++i) {
    // Equal match ids are what makes two players' rows one match. The other rows come from
    // different seeds, and the expected count of 3 relies on their ids differing.
    rook[i].match_id = kestrel[i].match_id;
    rook[i].result = kestrel[i].result = "win";
  }
  // With the rest lost, Kestrel has 3 wins in 10 matches, the 30% of the leaderboard, and none in
  // the 7 played without Rook.
  for (std::size_t i = 3; i < kestrel.size(); ++i) kestrel[i].result = "loss";
  std::vector<ArchivedMatch> matches = kestrel;
  matches.insert(matches.end(), rook.begin(), rook.end());
  const std::string all = view_of(page_of(matches), "all");
  // The search is limited to one row of the leaderboard, so a figure of the same value in Rook's
  // row cannot satisfy the checks.
  const std::size_t row = all.find("<tr data-player=\"Kestrel#4820175\">");
  ASSERT_NE(row, std::string::npos);
  const std::string board = all.substr(row, all.find("</tr>", row) - row);
  EXPECT_THAT(board, HasSubstr("data-field=\"lb-matches\" data-sort=\"10\">10<"));
  // The page sorts by the unrounded number in data-sort, not by the text shown, so both are
  // checked: 0.3 beside "30%".
  EXPECT_THAT(board, HasSubstr("data-field=\"lb-win-rate\" data-sort=\"0.3\">30%<"));
  double kills = 0;
  for (const ArchivedMatch& match : kestrel) kills += *match.kills;
  // Kills are a mean per match. The sort key has all digits of the quotient while the cell shows
  // one decimal, so players who look equal can still be ordered.
  EXPECT_THAT(board,
              HasSubstr("data-field=\"lb-kills\" data-sort=\"" + shortest_number(kills / 10) +
                        "\">" + fixed_number(kills / 10, 1) + "<"));
  // Together: 3 matches, all won; apart Kestrel won none.
  EXPECT_THAT(all, HasSubstr("<td>Kestrel#4820175</td><td>Rook#7730541</td><td class=\"num\">3</td>"
                             "<td class=\"num\">100%</td><td class=\"num\">0%</td>"));
  // Rook's share of wins apart is left out, since the results of Rook's other five matches are
  // whatever the generator gave them.
  EXPECT_THAT(all, HasSubstr("<td>Rook#7730541</td><td>Kestrel#4820175</td><td class=\"num\">3</td>"
                             "<td class=\"num\">100%</td>"));
}

// 25 matches: the first with 5 kills and 1 death, every other with 1 and 1.
TEST(ReportPage, TheLastTwentyAreAlwaysTwentyMatches) {
  // 25 matches hold 6 windows of 20 in a row. A window cut short at the start would show here: the
  // first match alone has a K/D of 5.00, which would become the highest instead of 1.20.
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 25, kLastStart, 1);
  for (ArchivedMatch& match : matches) match.kills = match.deaths = 1;
  matches[0].kills = 5;
  const std::string page = page_of(matches);
  // The only window with the first match in it: 24 kills over 20 deaths.
  EXPECT_THAT(page, HasSubstr("<td>Highest K/D of 20 in a row</td><td class=\"num\">1.20</td>"));
  // The five windows without the first match have 20 kills over 20 deaths.
  EXPECT_THAT(page, HasSubstr("<td>Lowest K/D of 20 in a row</td><td class=\"num\">1.00</td>"));
  // Over all matches it is 5 + 24 = 29 kills over 25 deaths, 1.16.
  EXPECT_THAT(page, HasSubstr("<td>K/D over all of them</td><td class=\"num\">1.16</td>"));
}

// One flawless match (36 kills, no death) among ordinary ones: the K/D axis
// ends where the bulk of the matches does, and the match beyond it is drawn
// at its top in a series of its own, with its own K/D.
TEST(ReportPage, AFlawlessMatchDoesNotStretchTheKdAxis) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 60, kLastStart, 1);
  // With no death to divide by, the page takes the kills as the K/D, so this match is the point of
  // value 36 that the loop below looks for.
  matches[40].kills = 36;
  matches[40].deaths = 0;
  const std::string page = page_of(matches);
  const boost::json::value data = velmora::parse_json(data_of(page));
  std::size_t charts_with_it = 0;
  for (const auto& [id, chart] : data.at("charts").as_object()) {
    // K/D also appears in charts that are not timelines, and other timelines have other units;
    // both conditions are needed to get the K/D of single matches over time.
    if (chart.at("kind") != "timeline" || chart.at("y") != "K/D") continue;
    std::vector<double> per_match;
    bool has_it = false;
    for (const boost::json::value& series : chart.at("series").as_array()) {
      // The line is the K/D over the last 20 matches. Its values are not matches, so they must
      // stay out of the numbers the axis is computed from.
      if (series.at("style") == "line") continue;
      for (const boost::json::value& point : series.at("points").as_array()) {
        per_match.push_back(point.at(1).to_number<double>());
        has_it = has_it || per_match.back() == 36;
      }
    }
    // A view whose range does not reach back to the flawless match has nothing to check here.
    if (!has_it) continue;
    ++charts_with_it;
    SCOPED_TRACE(id);
    // Works out the expected end of the axis from the points on the page. The ordinary and the
    // "beyond" series together give back the full list of matches, whatever way the page split
    // them.
    const std::optional<double> top = bulk_axis_top(per_match);
    ASSERT_TRUE(top);
    ASSERT_TRUE(chart.as_object().contains("max"));
    EXPECT_EQ(chart.at("max").to_number<double>(), *top);
    for (const boost::json::value& series : chart.at("series").as_array()) {
      const bool beyond = series.at("style") == "beyond";
      for (const boost::json::value& point : series.at("points").as_array()) {
        const double kd = point.at(1).to_number<double>();
        if (series.at("style") == "line") {
          EXPECT_LE(kd, *top);
        } else {
          // Holds in both directions: a point above the axis must be in the "beyond" series, and a
          // point within it must not be. The true K/D stays in the data; only the drawing is held
          // at the top.
          EXPECT_EQ(beyond, kd > *top) << kd;
        }
      }
    }
  }
  // The views of all matches, 90 and 30 days hold it.
  EXPECT_EQ(charts_with_it, 3u);
  // The caption has to mention the match, since its dot at the top edge would otherwise be read as
  // a K/D equal to the axis end.
  EXPECT_THAT(page, HasSubstr("1 match above it is drawn at its top"));
}

// With 12 matches no window of 20 exists, so the chart falls back to one K/D of all and says so in
// its label, and the record of 20 in a row must not appear as a zero.
TEST(ReportPage, FewerThanTwentyMatchesDrawOneKdOfAllLabelledSo) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 12, kLastStart, 1);
  const std::string page = page_of(matches);
  EXPECT_THAT(data_of(page), HasSubstr("\"label\":\"K/D of all 12 matches (fewer than 20)\""));
  EXPECT_THAT(page, Not(HasSubstr("Highest K/D of 20 in a row</td><td class=\"num\">0")));
}

// One match at kLastStart is enough to fill all four ranges, so each view has its 8 charts of
// matches and 3 of insights, 44 canvases in all.
TEST(ReportPage, OnePlayerHasNoComparison) {
  const std::string page = page_of(testing::made_up_matches("Kestrel#4820175", 1, kLastStart, 1));
  EXPECT_THAT(page, Not(HasSubstr("Friends side by side")));
  EXPECT_THAT(page, HasSubstr("<h1>Match report: Kestrel#4820175</h1>"));
  // In each of the four ranges: K/D, score per minute, accuracy, damage,
  // sessions, modes, maps and weapons, and the insights' K/D by hour, day
  // and match of a session.
  EXPECT_EQ(occurrences(page, "<canvas"), 4u * 11u);
}

// Without matches there are no players, yet the page must still be built: a count of 0, a hint at
// the option that fetches matches, and no charts.
TEST(ReportPage, AnEmptyArchiveSaysWhatToDo) {
  const std::string page = page_of({});
  EXPECT_THAT(page, HasSubstr("No matches archived yet"));
  EXPECT_THAT(page, HasSubstr("--backfill"));
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">0<"));
  EXPECT_EQ(occurrences(page, "<canvas"), 0u);
}

TEST(ReportPage, ShowsEachPlayersLatestSnapshotOrSaysWhyNot) {
  std::vector<ArchivedMatch> matches =
      testing::made_up_matches("Kestrel#4820175", 30, kLastStart, 1);
  for (ArchivedMatch& match : testing::made_up_matches("Rook#7730541", 20, kLastStart, 2)) {
    matches.push_back(match);
  }
  // The snapshots go to Kestrel, who has 30 matches to Rook's 20 and so comes first among the
  // reports.
  const std::string page = page_of(matches, {snapshot(kLastStart - 86400, 30000, 25000, 280.5),
                                             snapshot(kLastStart, 34673, 28476, 301.25)});
  const std::size_t kestrel = page.find("<div class=\"lifetime\" data-player=\"Kestrel#4820175\">");
  const std::size_t rook = page.find("<div class=\"lifetime\" data-player=\"Rook#7730541\">");
  ASSERT_NE(kestrel, std::string::npos);
  ASSERT_NE(rook, std::string::npos);
  // Kestrel's block runs up to Rook's. This needs Kestrel's to come first, which the higher number
  // of matches brings about.
  const std::string own = page.substr(kestrel, rook - kestrel);
  // The latest snapshot's figures, and a trend of the two.
  EXPECT_THAT(own, HasSubstr("data-field=\"lifetime-kills\">34,673<"));
  // 34,673 / 28,476 is 1.2176: the card shows it with two decimals, 1.22, and the trend below with
  // three, 1.218.
  EXPECT_THAT(own, HasSubstr("data-field=\"lifetime-kd\">1.22<"));
  // 301.25 is exact in binary and lies halfway between two values of one decimal; the expected
  // text takes the even digit, 301.2.
  EXPECT_THAT(own, HasSubstr("data-field=\"lifetime-spm\">301.2<"));
  EXPECT_THAT(own, HasSubstr("data-field=\"lifetime-time\">20 d 0 h<"));
  // The snapshot has no wins or losses, and a missing figure is shown as a dash rather than as 0%.
  EXPECT_THAT(own, HasSubstr("data-field=\"lifetime-win-rate\">\u2013<"));
  EXPECT_THAT(own, HasSubstr("aria-label=\"Lifetime trend of Kestrel#4820175, Modern Warfare "
                             "multiplayer\""));
  // Points are pairs of epoch milliseconds and K/D, oldest first. The exponent in 1.2E0 is how
  // Boost.JSON writes a double, so this compares the text of the data and not just its values.
  EXPECT_THAT(data_of(page),
              HasSubstr("[[" + std::to_string((kLastStart - 86400) * 1000) + ",1.2E0],[" +
                        std::to_string(kLastStart * 1000) + ",1.218E0]]"));
  // Rook has none of their own.
  const std::string other = page.substr(rook, page.find("</section>", rook) - rook);
  // A player without snapshots keeps a block of their own that holds a note instead of cards.
  EXPECT_THAT(other, HasSubstr("data-field=\"lifetime-note\""));
  EXPECT_THAT(other, Not(HasSubstr("lifetime-kills")));
}

TEST(ReportPage, OneSnapshotDrawsNoTrend) {
  const std::string page = page_of(testing::made_up_matches("Kestrel#4820175", 30, kLastStart, 1),
                                   {snapshot(kLastStart, 100, 50, 250)});
  // The cards need one snapshot only (100 / 50 = 2.00), while a trend takes at least two.
  EXPECT_THAT(page, HasSubstr("data-field=\"lifetime-kd\">2.00<"));
  EXPECT_THAT(page, Not(HasSubstr("Lifetime trend of")));
}

// `snapshot` as one of `title` and `mode_type`.
LifetimeSnapshot of_title(LifetimeSnapshot snapshot, std::string title, std::string mode_type) {
  // The snapshot is a parameter by value, so the changes do not touch the caller's.
  snapshot.title = std::move(title);
  snapshot.mode_type = std::move(mode_type);
  return snapshot;
}

// The lifetime part of the page: "multiplayer" or "warzone", to the next part.
std::string lifetime_part_of(const std::string& page, const std::string& part) {
  // Searching from the lifetime section on keeps an equal data-part marker further up the page
  // from being found instead.
  const std::size_t lifetime = page.find("<section id=\"lifetime\">");
  if (lifetime == std::string::npos) return {};
  const std::size_t start = page.find("data-part=\"" + part + "\"", lifetime);
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("data-part=\"", start + 1);
  // The part ends at the next part or at the end of the section, whichever comes first. A missing
  // next part gives npos, the largest value, so min then picks the end of the section.
  return page.substr(start, std::min(end, page.find("</section>", start)) - start);
}

// Kestrel's 30 multiplayer and 20 Warzone matches.
std::vector<ArchivedMatch> kestrels_multiplayer_and_warzone() {
  std::vector<ArchivedMatch> matches =
      testing::made_up_matches("Kestrel#4820175", 30, kLastStart, 1);
  // The Warzone rows are dated ten minutes before the multiplayer ones, so the two lists do not
  // share a last start.
  for (ArchivedMatch& match :
       testing::made_up_warzone_rows("Kestrel#4820175", 20, kLastStart - 600, 1)) {
    matches.push_back(match);
  }
  return matches;
}

// Multiplayer snapshots before and after a Warzone one: each part shows the
// latest of its own, and the multiplayer trend is of multiplayer snapshots only.
TEST(ReportPage, EachPartShowsTheLifetimeOfItsOwnTitle) {
  // The newest snapshot of all is a Warzone one. If the page picked the latest without looking at
  // the title, the multiplayer part would show 5.00 instead of the 1.50 from an hour earlier.
  const std::vector<ArchivedMatch> matches = kestrels_multiplayer_and_warzone();
  const std::string page =
      page_of(matches, {snapshot(kLastStart - 2 * 86400, 200, 100, 250),
                        of_title(snapshot(kLastStart - 86400, 400, 100, 180), "mw", "wz"),
                        snapshot(kLastStart - 3600, 150, 100, 260),
                        of_title(snapshot(kLastStart, 500, 100, 190), "mw", "wz")});
  const std::string multiplayer = lifetime_part_of(page, "multiplayer");
  const std::string warzone = lifetime_part_of(page, "warzone");
  ASSERT_FALSE(multiplayer.empty());
  ASSERT_FALSE(warzone.empty());
  EXPECT_THAT(multiplayer, HasSubstr("data-field=\"lifetime-kd\">1.50<"));
  EXPECT_THAT(multiplayer, HasSubstr(">Modern Warfare multiplayer<"));
  EXPECT_THAT(multiplayer, Not(HasSubstr("Warzone")));
  EXPECT_THAT(warzone, HasSubstr("data-field=\"wz-lifetime-kd\">5.00<"));
  EXPECT_THAT(warzone, HasSubstr(">Warzone<"));
  // The opening quote directly before the name keeps "wz-lifetime-kd" from matching, so this fails
  // only for a multiplayer card in the Warzone part.
  EXPECT_THAT(warzone, Not(HasSubstr("data-field=\"lifetime-kd\"")));
  // Each trend of its own snapshots: 2.0 then 1.5, and 4.0 then 5.0.
  EXPECT_THAT(data_of(page),
              HasSubstr("[[" + std::to_string((kLastStart - 2 * 86400) * 1000) + ",2E0],[" +
                        std::to_string((kLastStart - 3600) * 1000) + ",1.5E0]]"));
  EXPECT_THAT(data_of(page), HasSubstr("[[" + std::to_string((kLastStart - 86400) * 1000) +
                                       ",4E0],[" + std::to_string(kLastStart * 1000) + ",5E0]]"));
}

// Snapshots of two multiplayer titles: a card set each under its title's
// name; a Warzone player without Warzone statistics is told how to fetch them.
TEST(ReportPage, LifetimeOfTwoTitlesIsShownTitleByTitle) {
  const std::vector<ArchivedMatch> matches = kestrels_multiplayer_and_warzone();
  const std::string page =
      page_of(matches, {snapshot(kLastStart - 86400, 300, 100, 250),
                        of_title(snapshot(kLastStart, 100, 100, 200), "mw2", "mp")});
  const std::string multiplayer = lifetime_part_of(page, "multiplayer");
  // The angle brackets on both sides make this the whole heading text.
  const std::size_t mw = multiplayer.find(">Modern Warfare multiplayer<");
  const std::size_t mw2 = multiplayer.find(">Modern Warfare II multiplayer<");
  ASSERT_NE(mw, std::string::npos);
  ASSERT_NE(mw2, std::string::npos);
  // The test leaves open which title comes first. The text is split at the later heading, and the
  // choice below assigns each half to its title: 300 / 100 = 3.00 and 100 / 100 = 1.00.
  const std::string first =
      multiplayer.substr(std::min(mw, mw2), std::max(mw, mw2) - std::min(mw, mw2));
  const std::string second = multiplayer.substr(std::max(mw, mw2));
  EXPECT_THAT(mw < mw2 ? first : second, HasSubstr("data-field=\"lifetime-kd\">3.00<"));
  EXPECT_THAT(mw < mw2 ? second : first, HasSubstr("data-field=\"lifetime-kd\">1.00<"));
  // One snapshot each: no trend mixes the two.
  EXPECT_THAT(page, Not(HasSubstr("Lifetime trend of")));
  const std::string warzone = lifetime_part_of(page, "warzone");
  // Kestrel has Warzone matches but no Warzone snapshot, so the part appears with a note that
  // names the option to fetch one.
  EXPECT_THAT(warzone, HasSubstr("data-field=\"wz-lifetime-note\""));
  EXPECT_THAT(warzone, HasSubstr("--title wz"));
}

// The numbers in `value` that are NaN or infinite, which JSON.parse refuses.
std::size_t non_finite_numbers(const boost::json::value& value) {
  // Walks arrays and objects recursively. Integers and other kinds add nothing, as only a double
  // can be NaN or infinite. Counting is needed because parse_json takes the words Infinity and
  // NaN, as the stats in the cases below rely on, so a successful parse alone does not prove the
  // data good for a browser.
  std::size_t count = 0;
  if (const double* number = value.if_double()) count += std::isfinite(*number) ? 0 : 1;
  if (const boost::json::array* array = value.if_array()) {
    for (const boost::json::value& element : *array) count += non_finite_numbers(element);
  }
  if (const boost::json::object* object = value.if_object()) {
    for (const auto& member : *object) count += non_finite_numbers(member.value());
  }
  return count;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct OddNumbersCase {
  const char* name;
  // Changes to 30 made-up matches of one player.
  std::function<void(std::vector<ArchivedMatch>&)> change;
  // stats.json for the lifetime part; none when empty.
  const char* stats;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing case is shown by its name instead of its bytes.
void PrintTo(const OddNumbersCase& c, std::ostream* out) { *out << c.name; }

// Has no state of its own; TEST_P needs a fixture type that carries the parameter.
class ReportPageOddNumbers : public ::testing::TestWithParam<OddNumbersCase> {};

// Each case puts odd numbers into the matches or the lifetime statistics, and the page must still
// produce data that JSON.parse accepts. Both the parsed values and the raw text are checked.
TEST_P(ReportPageOddNumbers, LeaveNoNumberInTheDataThatJsonLacks) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 30, kLastStart, 1);
  GetParam().change(matches);
  std::vector<LifetimeSnapshot> snapshots;
  if (GetParam().stats[0] != '\0') {
    const boost::json::value stats = parse_json(GetParam().stats);
    // A snapshot holds just the "lifetime" object, so the outer levels of stats.json are taken off
    // here. The player's name is the one the matches were made with.
    snapshots.push_back({kLastStart, "p", stats.at("data").at("lifetime")});
  }
  const std::string page = page_of(matches, snapshots);
  const boost::json::value data = parse_json(data_of(page));
  EXPECT_EQ(non_finite_numbers(data), 0u) << data_of(page);
  EXPECT_THAT(data_of(page), Not(HasSubstr("Infinity")));
  EXPECT_THAT(data_of(page), Not(HasSubstr("NaN")));
}

// The first five cases change the matches and leave the statistics out; the last two leave the
// matches alone and put the odd numbers into stats.json. In the last one two finite times of
// 1.7e308 only become infinite when they are added up under their common name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPageOddNumbers,
    ::testing::Values(
        OddNumbersCase{"the API's K/D 1e307, which rounding makes infinite",
                       [](std::vector<ArchivedMatch>& m) {
                         // Without kills the K/D cannot be worked out from the counts, which
                         // leaves the ratio set in the next statement.
                         m[3].kills.reset();
                         // The value itself is finite, but scaled by 100 for two decimals it would
                         // be 1e309, beyond the largest double of about 1.8e308. A check made
                         // before rounding would miss it.
                         m[3].api_kd_ratio = 1e307;
                       },
                       ""},
        OddNumbersCase{"infinite kills",
                       [](std::vector<ArchivedMatch>& m) { m[5].kills = kInfinity; }, ""},
        OddNumbersCase{"infinite kills and deaths",
                       [](std::vector<ArchivedMatch>& m) {
                         m[5].kills = kInfinity;
                         // Infinity over infinity is NaN, so this case reaches the ratio's other
                         // way of failing.
                         m[5].deaths = kInfinity;
                       },
                       ""},
        OddNumbersCase{"kills whose sum overflows",
                       [](std::vector<ArchivedMatch>& m) {
                         // Each value is finite, but two of them already add up to 3e308, so
                         // totals and running windows overflow while every match looks fine by
                         // itself.
                         for (ArchivedMatch& match : m) match.kills = 1.5e308;
                       },
                       ""},
        OddNumbersCase{"NaN and infinite scores per minute",
                       [](std::vector<ArchivedMatch>& m) {
                         m[1].score_per_minute = kNaN;
                         m[2].score_per_minute = -kInfinity;
                         // Finite as it stands, but ten times as much, as rounding to one decimal
                         // would need, is not.
                         m[3].score_per_minute = 1e308;
                       },
                       ""},
        OddNumbersCase{"a weapon's infinite kills and NaN accuracy",
                       [](std::vector<ArchivedMatch>&) {},
                       R"({"data": {"lifetime": {"itemData": {"weapon_assault_rifle": {
                            "iw8_ar_mike4": {"properties": {"kills": Infinity, "accuracy": NaN}},
                            "iw8_ar_akilo47": {"properties": {"kills": 5, "accuracy": 1e307}},
                            "iw8_ar_falima": {"properties": {"kills": NaN}}}}}}})"},
        OddNumbersCase{"two modes of one name whose times add up beyond the largest double",
                       [](std::vector<ArchivedMatch>&) {},
                       R"({"data": {"lifetime": {"mode": {
                            "br_87": {"properties": {"timePlayed": 1.7e308}},
                            "br_brsolo": {"properties": {"timePlayed": 1.7e308}}}}}})"}));

// The part of `view` that is its Warzone section.
std::string warzone_of(const std::string& view) {
  // Expects a view, not the whole page, which has such a section for each range. In the last view
  // the result runs on to the end of the page; callers who mind cut off the lifetime part.
  const std::size_t start = view.find("<section class=\"warzone\"");
  if (start == std::string::npos) return {};
  return view.substr(start);
}

// The Warzone part of `section` of `player`.
std::string warzone_player(const std::string& section, const std::string& player) {
  // Ends at the first closing section tag after the player's start, which keeps the next player's
  // figures out. A player who is not there gives an empty string.
  const std::size_t start = section.find("class=\"wz-player\" data-player=\"" + player + "\"");
  if (start == std::string::npos) return {};
  return section.substr(start, section.find("</section>", start) - start);
}

// Compares Kestrel's Warzone cards in every range with sums made from the rows, and makes sure
// that the multiplayer cards do not count Warzone matches.
TEST(ReportPage, WarzoneMatchesGetASectionOfTheirOwnInEachRange) {
  std::vector<ArchivedMatch> matches =
      testing::made_up_matches("Kestrel#4820175", 60, kLastStart, 1);
  std::vector<ArchivedMatch> warzone =
      testing::made_up_warzone_rows("Kestrel#4820175", 40, kLastStart - 600, 1);
  for (ArchivedMatch& match : testing::made_up_warzone_rows("Rook#7730541", 20, kLastStart, 2)) {
    warzone.push_back(match);
  }
  warzone[0].mode = "<img src=x onerror=alert(1)>";
  // A place of 0 is no place. This match counts for matches, kills, deaths and damage but not for
  // the shares of wins and top places, which is why the loop below keeps `count` and `placed`
  // apart.
  warzone[1].placement = 0;
  std::vector<ArchivedMatch> both = matches;
  both.insert(both.end(), warzone.begin(), warzone.end());
  const std::string page = page_of(both);
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(page, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
  for (const TimeRange& range : kTimeRanges) {
    SCOPED_TRACE(range.key);
    const std::string view = view_of(page, range.key);
    const std::string section = warzone_of(view);
    ASSERT_FALSE(section.empty());
    EXPECT_THAT(view,
                HasSubstr("id=\"" + std::string(range.key) + "-multiplayer\">Multiplayer</h2>"));
    // The multiplayer cards count the multiplayer matches only.
    std::size_t multiplayer = 0;
    // The comparison adds 1 for a match within the range; zero days lets all of them in.
    for (const ArchivedMatch& match : matches) {
      multiplayer += range.days == 0 || match.start_seconds > kLastStart - range.days * 86400;
    }
    EXPECT_THAT(view.substr(0, view.find("<section class=\"warzone\"")),
                HasSubstr("data-field=\"matches\">" + std::to_string(multiplayer) + "<"));
    // Kestrel's Warzone cards and leaderboard row, against sums made here.
    std::size_t count = 0, placed = 0, wins = 0, top5 = 0, top10 = 0;
    double kills = 0, deaths = 0, damage = 0;
    for (const ArchivedMatch& match : warzone) {
      if (match.player != "Kestrel#4820175") continue;
      if (range.days > 0 && match.start_seconds <= kLastStart - range.days * 86400) continue;
      ++count;
      kills += *match.kills;
      deaths += *match.deaths;
      damage += *match.damage_done;
      // The order matters: the totals above include a match without a place, and the lines after
      // this one do not.
      if (*match.placement < 1) continue;
      ++placed;
      // The three counts nest: a win is also a top 5 and a top 10, and a 7th place counts for the
      // top 10 only.
      wins += *match.placement == 1;
      top5 += *match.placement <= 5;
      top10 += *match.placement <= 10;
    }
    // Guards the shares below, which divide by `placed`; it also implies that `count` is not zero.
    ASSERT_GT(placed, 0u);
    const std::string kestrel = warzone_player(section, "Kestrel#4820175");
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-matches\">" + std::to_string(count) + "<"));
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-wins\">" + std::to_string(wins) + "<"));
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-win-rate\">" +
                                   percentage(static_cast<double>(wins) / placed) + "<"));
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-top5\">" +
                                   percentage(static_cast<double>(top5) / placed) + "<"));
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-top10\">" +
                                   percentage(static_cast<double>(top10) / placed) + "<"));
    EXPECT_THAT(kestrel,
                HasSubstr("data-field=\"wz-kd\">" + fixed_number(kills / deaths, 2) + "<"));
    // Mean damage is over all matches of the range, with or without a place, unlike the shares of
    // wins above.
    EXPECT_THAT(kestrel, HasSubstr("data-field=\"wz-damage\">" +
                                   count_text(damage / static_cast<double>(count)) + "<"));
    // Looked for in the whole section, as the leaderboard is not inside a player's own part.
    EXPECT_THAT(section, HasSubstr("data-field=\"wz-lb-matches\" data-sort=\"" +
                                   std::to_string(count) + "\">" + std::to_string(count) + "<"));
  }
}

TEST(ReportPage, APageOfMultiplayerMatchesOnlyHasNoWarzoneSection) {
  const std::string whole = page_of(testing::report_test_archive(kLastStart));
  const std::size_t main = whole.find("<main>");
  // Only the content of main is searched; the page's scripts and styles are the same for all
  // archives and may name Warzone.
  const std::string page = whole.substr(main, whole.find("</main>") - main);
  EXPECT_THAT(page, Not(HasSubstr("warzone")));
  EXPECT_THAT(page, Not(HasSubstr("Warzone")));
  EXPECT_THAT(page, Not(HasSubstr("wz-")));
  EXPECT_THAT(page, Not(HasSubstr("Multiplayer</h2>")));
  EXPECT_THAT(page, HasSubstr("data-field=\"range-matches\">All 451 matches.<"));
}

// A page of Warzone matches only opens with them in every range: no empty
// multiplayer part and no links to parts before them; a line after them says
// that no multiplayer match is archived.
TEST(ReportPage, AWarzoneOnlyPageOpensWithItsWarzoneMatches) {
  std::vector<ArchivedMatch> matches =
      testing::made_up_warzone_rows("Dropper#5550001", 12, kLastStart, 5);
  for (ArchivedMatch& match : testing::made_up_warzone_rows("Rook#7730541", 8, kLastStart, 2)) {
    matches.push_back(match);
  }
  const std::string page = page_of(matches);
  for (const TimeRange& range : kTimeRanges) {
    SCOPED_TRACE(range.key);
    const std::string view = view_of(page, range.key);
    EXPECT_THAT(view, Not(HasSubstr("Multiplayer</h2>")));
    EXPECT_THAT(view, Not(HasSubstr("class=\"parts\"")));
    const std::size_t note = view.find("data-field=\"range-matches\"");
    ASSERT_NE(note, std::string::npos);
    const std::size_t warzone = view.find("<section class=\"warzone\"");
    // The 4 is the length of "</p>": the Warzone section must start directly behind the line with
    // the range's matches, with nothing between them.
    EXPECT_EQ(warzone, view.find("</p>", note) + 4);
    const std::size_t no_multiplayer = view.find("No multiplayer matches archived.");
    EXPECT_NE(no_multiplayer, std::string::npos);
    EXPECT_GT(no_multiplayer, warzone);
  }
}

// Two friends who played together, but not in the last 7 days: that view
// has no leaderboard of theirs (it would hold headings only), the view of all
// matches has it.
TEST(ReportPage, ARangeWithoutPlayHasNoEmptyLeaderboard) {
  // Twenty days back is outside the 7-day view and inside those of 30 and 90 days and of all
  // matches.
  const std::int64_t weeks_ago = kLastStart - 20 * 86400;
  struct Case {
    std::string name;
    std::vector<ArchivedMatch> matches;
    std::string part;  // the start of the part whose leaderboard is checked
  };
  const auto join = [](std::vector<std::vector<ArchivedMatch>> parts) {
    std::vector<ArchivedMatch> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"no Warzone play this week",
       join({testing::made_up_matches("Kestrel#4820175", 30, kLastStart, 1),
             testing::made_up_warzone_rows("Kestrel#4820175", 20, weeks_ago, 1),
             testing::made_up_warzone_rows("Rook#7730541", 20, weeks_ago, 2)}),
       "<section class=\"warzone\""},
      {"no multiplayer play this week",
       join({testing::made_up_matches("Kestrel#4820175", 30, weeks_ago, 1),
             testing::made_up_matches("Rook#7730541", 30, weeks_ago, 2),
             testing::made_up_warzone_rows("Kestrel#4820175", 20, kLastStart, 1)}),
       "<h2 class=\"part\" id=\"last-7-days-multiplayer\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = page_of(c.matches);
    const std::string all = view_of(page, "all");
    // The last view runs on to the end of the page: the lifetime part is not its.
    std::string week = view_of(page, "last-7-days");
    // If no lifetime section is found, substr with npos leaves the text whole.
    week = week.substr(0, week.find("<section id=\"lifetime\">"));
    // Shows that the marker searched for does exist on this page, so that its absence in the week
    // below means something.
    EXPECT_NE(all.find("<table class=\"board\">"), std::string::npos);
    const std::size_t part = week.find(c.part);
    ASSERT_NE(part, std::string::npos);
    // The search starts behind the part's own heading, since in the multiplayer case the part
    // begins with the very marker looked for. Without a later part the result is npos and the rest
    // of the text is taken.
    const std::size_t next_part = week.find("<h2 class=\"part\"", week.find("</h2>", part));
    const std::string shown = week.substr(part, next_part - part);
    EXPECT_EQ(shown.find("<table class=\"board\">"), std::string::npos);
    // Without its first letter the word is found both capitalized and in lower case.
    EXPECT_EQ(shown.find("eaderboard"), std::string::npos);
  }
  // With no Warzone match in the range, one line says so.
  std::string week = warzone_of(view_of(page_of(cases[0].matches), "last-7-days"));
  week = week.substr(0, week.find("<section id=\"lifetime\">"));
  EXPECT_EQ(occurrences(week, "No Warzone matches in the last 7 days."), 1u);
  // The one line for the section replaces a note per player, so that marker must not appear as
  // well.
  EXPECT_EQ(week.find("wz-no-matches"), std::string::npos);
}

// Two friends who shared 14 Warzone matches, one team each time; a
// multiplayer match of Rook's with the id of a Warzone match of Kestrel's is
// another match.
TEST(ReportPage, WarzoneFriendsSeeTheMatchesTheyPlayedTogether) {
  std::vector<ArchivedMatch> kestrel =
      testing::made_up_warzone_rows("Kestrel#4820175", 30, kLastStart, 1);
  std::vector<ArchivedMatch> rook =
      testing::made_up_warzone_rows("Rook#7730541", 20, kLastStart, 2);
  for (std::size_t i = 0; i < 14; ++i) {
    // The first 14 matches get common ids; the rest of Kestrel's 30, 16 matches, count as played
    // apart.
    rook[i].match_id = kestrel[i].match_id;
    // Every third match is a win (i = 0, 3, 6, 9, 12) and the others end at place 8 + i. So 5 of
    // the 14 are wins and 7 are in the top 10: the wins and the 9th and 10th places at i = 1 and
    // 2.
    rook[i].placement = kestrel[i].placement = i % 3 == 0 ? 1 : 8 + static_cast<double>(i);
  }
  std::vector<ArchivedMatch> rook_multiplayer =
      testing::made_up_matches("Rook#7730541", 5, kLastStart, 2);
  // Were matches paired by id alone, this one would make it 15 together instead of 14.
  rook_multiplayer[0].match_id = kestrel[20].match_id;
  std::vector<ArchivedMatch> matches = kestrel;
  matches.insert(matches.end(), rook.begin(), rook.end());
  matches.insert(matches.end(), rook_multiplayer.begin(), rook_multiplayer.end());
  const std::string section = warzone_of(view_of(page_of(matches), "all"));
  ASSERT_FALSE(section.empty());
  // Kestrel's figures together and apart, summed here.
  struct Sum {
    // Doubles, so that the divisions below are not cut to whole numbers.
    double matches = 0, wins = 0, top10 = 0, kills = 0, deaths = 0;
  } together, apart;
  for (std::size_t i = 0; i < kestrel.size(); ++i) {
    Sum& sum = i < 14 ? together : apart;
    sum.matches += 1;
    sum.wins += *kestrel[i].placement == 1;
    sum.top10 += *kestrel[i].placement <= 10;
    sum.kills += *kestrel[i].kills;
    sum.deaths += *kestrel[i].deaths;
  }
  const auto cell = [](const std::string& text) { return "<td class=\"num\">" + text + "</td>"; };
  EXPECT_THAT(section, HasSubstr("Played together"));
  // The whole row is compared in order: matches and wins together, then win rate, top 10 and K/D,
  // each as a pair of together and apart. Swapped columns would therefore fail, which single cells
  // would not show.
  EXPECT_THAT(section, HasSubstr("<td>Kestrel#4820175</td><td>Rook#7730541</td>" + cell("14") +
                                 cell(std::to_string(static_cast<int>(together.wins))) +
                                 cell(percentage(together.wins / together.matches)) +
                                 cell(percentage(apart.wins / apart.matches)) +
                                 cell(percentage(together.top10 / together.matches)) +
                                 cell(percentage(apart.top10 / apart.matches)) +
                                 cell(fixed_number(together.kills / together.deaths, 2)) +
                                 cell(fixed_number(apart.kills / apart.deaths, 2)) + "</tr>"));
  EXPECT_THAT(section, HasSubstr("<td>Rook#7730541</td><td>Kestrel#4820175</td>" + cell("14")));
  // The multiplayer part pairs nobody: the Warzone ids are no multiplayer match.
  const std::string all = view_of(page_of(matches), "all");
  // Cut off before the Warzone section, where the same two names do stand side by side in a row.
  EXPECT_THAT(all.substr(0, all.find("<section class=\"warzone\"")),
              Not(HasSubstr("<td>Rook#7730541</td><td>Kestrel#4820175</td>")));
}

TEST(ReportPage, WarzoneFriendsWithoutAMatchTogetherAreToldSo) {
  // Different seeds for the two players mean that no match id is common to both, although the
  // times overlap.
  std::vector<ArchivedMatch> matches =
      testing::made_up_warzone_rows("Kestrel#4820175", 10, kLastStart, 1);
  for (ArchivedMatch& match : testing::made_up_warzone_rows("Rook#7730541", 10, kLastStart, 2)) {
    matches.push_back(match);
  }
  const std::string section = warzone_of(view_of(page_of(matches), "all"));
  EXPECT_THAT(section, HasSubstr("data-field=\"wz-together-none\""));
}

// A place with the number of teams where that number is one a match has.
TEST(ReportPage, WarzonePlacesNameTheNumberOfTeamsWhenItIsSane) {
  std::vector<ArchivedMatch> matches = testing::made_up_warzone_rows("p", 10, kLastStart, 1);
  // Only the first is shown. NaN, infinity, a negative number and a million million teams are no
  // counts a match has, and 12 is fewer than the 21st place of its match.
  const std::vector<std::optional<double>> counts = {50, kNaN, kInfinity, -50, 1e12, 12};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // Counts from the newest match back, so these rows are among the recent ones that the table of
    // matches lists.
    ArchivedMatch& match = matches[matches.size() - 1 - i];
    // Gives each count a place of its own, 16th to 21st, by which the checks below tell the rows
    // apart.
    match.placement = 16 + static_cast<double>(i);
    match.team_count = counts[i];
  }
  const std::string section = warzone_of(view_of(page_of(matches), "all"));
  EXPECT_THAT(section, HasSubstr(">16th of 50</td>"));
  for (const char* plain : {">17th</td>", ">18th</td>", ">19th</td>", ">20th</td>", ">21st</td>"}) {
    EXPECT_THAT(section, HasSubstr(plain));
  }
  EXPECT_THAT(section, Not(HasSubstr("of nan")));
  EXPECT_THAT(section, Not(HasSubstr("of inf")));
  EXPECT_THAT(section, Not(HasSubstr("of -")));
}

TEST(ReportPage, OddWarzoneNumbersLeaveTheDataJson) {
  std::vector<ArchivedMatch> matches = testing::made_up_warzone_rows("p", 30, kLastStart, 1);
  matches[0].kills = kInfinity;
  matches[1].damage_done = kNaN;
  // Two finite amounts whose sum overflows, next to the NaN above: the total has to be checked,
  // not just the single values.
  matches[2].damage_done = 1.5e308;
  matches[3].damage_done = 1.5e308;
  matches[4].placement = kInfinity;
  matches[5].placement = kNaN;
  matches[6].placement = -1e308;
  const std::string page = page_of(matches);
  EXPECT_EQ(non_finite_numbers(parse_json(data_of(page))), 0u);
  EXPECT_THAT(page, HasSubstr("No multiplayer matches archived."));
  // An odd value costs a match its figure, not its place in the count: all 30 are still there.
  EXPECT_THAT(page, HasSubstr("data-field=\"wz-matches\">30<"));
}

TEST(ReportPage, MatchTimesThatAreNoTimeStillMakeAPage) {
  // Rows as earlier versions stored them: 10^17 seconds, the int64 limits
  // (NaN became the lowest), 0 and before 1970.
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 30, kLastStart, 1);
  const std::vector<std::int64_t> odd = {100000000000000000,
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min(), 0, -5};
  for (std::size_t i = 0; i < odd.size(); ++i) {
    matches[i].start_seconds = odd[i];
    // The same values in reverse order as ends, so that lengths come out negative (from 10^17 to
    // -5), zero (both the lowest value) and enormous (from 0 to the highest).
    matches[i].end_seconds = odd[odd.size() - 1 - i];
  }
  std::string page;
  // Declared outside so that the page can be used afterwards; an exception from formatting such a
  // time fails the test here.
  ASSERT_NO_THROW(page = page_of(matches));
  const boost::json::value data = parse_json(data_of(page));
  EXPECT_EQ(non_finite_numbers(data), 0u);
  // The time axis holds only moments a browser can show as dates.
  std::size_t most_kd_dots = 0;
  for (const auto& [id, chart] : data.at("charts").as_object()) {
    if (chart.at("kind") != "timeline") continue;
    for (const boost::json::value& series : chart.at("series").as_array()) {
      if (series.at("label") == "K/D of the match") {
        // The view of all matches has the most dots, so the largest count over the views is the
        // one for the whole archive: 30 less the 5 without a time.
        most_kd_dots = std::max(most_kd_dots, series.at("points").as_array().size());
      }
      for (const boost::json::value& point : series.at("points").as_array()) {
        // Times must be whole milliseconds in the data, as as_int64 throws for a number stored as
        // a double.
        const std::int64_t ms = point.at(0).as_int64();
        EXPECT_TRUE(ms >= kFirstMatchSecond * 1000 && ms <= kLastMatchSecond * 1000) << ms;
      }
    }
  }
  // Of all matches, the K/D dots of every match with a time.
  EXPECT_EQ(most_kd_dots, 30 - odd.size());
}

// Each record of the insights links to its match's row, also a record older
// than the last matches the table lists, in every view and in both parts.
TEST(ReportPage, EveryRecordLinksToItsMatchsRow) {
  std::vector<ArchivedMatch> matches = testing::report_test_archive_with_warzone(kLastStart);
  std::size_t kestrels = 0;
  // The counter is the last operand, so it only advances for Kestrel's multiplayer rows. At 11 the
  // match has index 10 among them, which gives the "match-10" of the ids below.
  for (ArchivedMatch& match : matches) {
    // Kestrel's 11th multiplayer match has the most kills of all of theirs.
    if (match.player == "Kestrel#4820175" && match.mode_type == "mp" && ++kestrels == 11) {
      // Makes an old match the record for kills, so the table has to list it in addition to the
      // most recent ones, or the link would lead nowhere.
      match.kills = 999;
    }
  }
  const std::string page = page_of(matches);
  // (The page is too long to print when it fails.)
  EXPECT_GE(occurrences(page, "href=\"#all-player-0-match-10\""), 1u);
  EXPECT_EQ(occurrences(page, "<tr id=\"all-player-0-match-10\">"), 1u);
  // Captures the target without its "#", for any section and range, so it can be compared with the
  // ids of the rows.
  const std::regex link("href=\"#([^\"]*-match-[0-9]+)\"");
  std::size_t links = 0, warzone_links = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator();
       ++it) {
    const std::string id = (*it)[1];
    ++links;
    warzone_links += id.find("warzone-player") != std::string::npos;
    // Exactly one: with none the link is dead, and with two a browser would go to the first, which
    // may be another match.
    EXPECT_EQ(occurrences(page, "<tr id=\"" + id + "\">"), 1u) << id;
  }
  // Without these lower bounds the loop would also pass on a page that has no links at all.
  EXPECT_GT(links, 20u);
  EXPECT_GT(warzone_links, 5u);
}

}  // namespace
}  // namespace velmora::tool
