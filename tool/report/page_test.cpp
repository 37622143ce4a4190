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
#include "tool/report/number_text.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::kLastStart;
using velmora::testing::occurrences;

std::string page_of(const std::vector<ArchivedMatch>& matches,
                    const std::optional<LifetimeFigures>& lifetime = std::nullopt) {
  return report_page(figures_by_player(matches), lifetime, kLastStart + 3600);
}

// The text of the <script type="application/json"> element.
std::string data_of(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t start = page.find(open) + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

TEST(ReportPage, TextsFromTheDataStayText) {
  std::vector<ArchivedMatch> matches =
      testing::made_up_matches(testing::kMarkupPlayer, 5, kLastStart, 3);
  matches[0].mode = "</script><script>alert('mode')</script>";
  matches[1].map = "<img src=x onerror=alert(1)>";
  const std::string page = page_of(matches);
  // The page's own four script elements and nothing else.
  EXPECT_EQ(occurrences(page, "<script"), 4u);
  EXPECT_EQ(occurrences(page, "</script>"), 4u);
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(
      page,
      HasSubstr(
          "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; O&#39;Neil &amp; &quot;Co&quot;"));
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
  ASSERT_TRUE(std::regex_search(
      page, policy, std::regex("http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\"")));
  const std::string csp = policy[1].str();
  EXPECT_THAT(csp, HasSubstr("default-src 'none'"));
  EXPECT_THAT(csp, Not(HasSubstr("unsafe-inline' 'sha")));
  EXPECT_THAT(csp, Not(HasSubstr("script-src 'unsafe-inline'")));
  EXPECT_EQ(occurrences(csp, "'sha256-"), 3u);
  // No element loads anything from elsewhere.
  EXPECT_FALSE(std::regex_search(page, std::regex(R"re((src|href)="(?!#))re")));
}

TEST(ReportPage, ThinsLongSeriesButCountsEveryMatch) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 5000, kLastStart, 1);
  const std::string page = page_of(matches);
  const boost::json::value data = velmora::parse_json(data_of(page));
  const boost::json::object& charts = data.at("charts").as_object();
  std::size_t timelines = 0;
  for (const auto& [id, chart] : charts) {
    if (chart.at("kind") != "timeline") continue;
    ++timelines;
    for (const boost::json::value& series : chart.at("series").as_array()) {
      EXPECT_EQ(series.at("points").as_array().size(), kMaxChartPoints) << id;
    }
  }
  EXPECT_EQ(timelines, 2u);
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">5,000<"));
  EXPECT_THAT(page, HasSubstr("Of its 5,000 matches, 2,000 evenly spread ones are drawn."));
}

TEST(ReportPage, SeveralPlayersGetAComparisonThenASectionEach) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("Rook#7730541", 40, kLastStart, 2);
  for (ArchivedMatch& match : testing::made_up_matches("Kestrel#4820175", 60, kLastStart, 1)) {
    matches.push_back(match);
  }
  const std::string page = page_of(matches);
  const std::size_t comparison = page.find("<section id=\"comparison\">");
  const std::size_t kestrel = page.find("data-player=\"Kestrel#4820175\"");
  const std::size_t rook = page.find("data-player=\"Rook#7730541\"");
  ASSERT_NE(comparison, std::string::npos);
  EXPECT_LT(comparison, kestrel);
  EXPECT_LT(kestrel, rook);  // most matches first
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">100<"));
  EXPECT_THAT(page, HasSubstr("<h1>Match report: 2 players</h1>"));
}

// 25 matches: the first with 5 kills and 1 death, every other with 1 and 1.
TEST(ReportPage, TheLastTwentyAreAlwaysTwentyMatches) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 25, kLastStart, 1);
  for (ArchivedMatch& match : matches) match.kills = match.deaths = 1;
  matches[0].kills = 5;
  const std::string page = page_of(matches);
  // The only window with the first match in it: 24 kills over 20 deaths.
  EXPECT_THAT(page, HasSubstr("<td>Highest K/D of 20 in a row</td><td class=\"num\">1.20</td>"));
  EXPECT_THAT(page, HasSubstr("<td>Lowest K/D of 20 in a row</td><td class=\"num\">1.00</td>"));
  EXPECT_THAT(page, HasSubstr("<td>K/D over all of them</td><td class=\"num\">1.16</td>"));
}

TEST(ReportPage, FewerThanTwentyMatchesDrawOneKdOfAllLabelledSo) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 12, kLastStart, 1);
  const std::string page = page_of(matches);
  EXPECT_THAT(data_of(page), HasSubstr("\"label\":\"K/D of all 12 matches (fewer than 20)\""));
  EXPECT_THAT(page, Not(HasSubstr("Highest K/D of 20 in a row</td><td class=\"num\">0")));
}

TEST(ReportPage, OnePlayerHasNoComparison) {
  const std::string page = page_of(testing::made_up_matches("Kestrel#4820175", 1, kLastStart, 1));
  EXPECT_THAT(page, Not(HasSubstr("id=\"comparison\"")));
  EXPECT_THAT(page, HasSubstr("<h1>Match report: Kestrel#4820175</h1>"));
  EXPECT_EQ(occurrences(page, "<canvas"), 5u);
}

TEST(ReportPage, AnEmptyArchiveSaysWhatToDo) {
  const std::string page = page_of({});
  EXPECT_THAT(page, HasSubstr("No matches archived yet"));
  EXPECT_THAT(page, HasSubstr("--backfill"));
  EXPECT_THAT(page, HasSubstr("data-field=\"matches\">0<"));
  EXPECT_EQ(occurrences(page, "<canvas"), 0u);
}

TEST(ReportPage, ShowsLifetimeFiguresOrSaysWhyNot) {
  LifetimeFigures lifetime;
  lifetime.player = "Kestrel#4820175";
  lifetime.kills = 34673;
  lifetime.kd = 1.2176;
  lifetime.time_played = 1729887;
  lifetime.top_weapons = {{"Oden", 4123, 0.2236}};
  const std::string with = page_of({}, lifetime);
  EXPECT_THAT(with, HasSubstr("data-field=\"lifetime-kills\">34,673<"));
  EXPECT_THAT(with, HasSubstr("data-field=\"lifetime-kd\">1.22<"));
  EXPECT_THAT(with, HasSubstr("data-field=\"lifetime-time\">20 d 0 h<"));
  EXPECT_THAT(with, HasSubstr("data-field=\"lifetime-win-rate\">\u2013<"));
  EXPECT_EQ(occurrences(with, "<canvas"), 1u);  // weapons; no mode has time played
  EXPECT_THAT(page_of({}), HasSubstr("data-field=\"lifetime-note\""));
}

// The numbers in `value` that are NaN or infinite, which JSON.parse refuses.
std::size_t non_finite_numbers(const boost::json::value& value) {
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

void PrintTo(const OddNumbersCase& c, std::ostream* out) { *out << c.name; }

class ReportPageOddNumbers : public ::testing::TestWithParam<OddNumbersCase> {};

TEST_P(ReportPageOddNumbers, LeaveNoNumberInTheDataThatJsonLacks) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 30, kLastStart, 1);
  GetParam().change(matches);
  std::optional<LifetimeFigures> lifetime;
  if (GetParam().stats[0] != '\0') lifetime = lifetime_figures(parse_json(GetParam().stats));
  const std::string page = page_of(matches, lifetime);
  const boost::json::value data = parse_json(data_of(page));
  EXPECT_EQ(non_finite_numbers(data), 0u) << data_of(page);
  EXPECT_THAT(data_of(page), Not(HasSubstr("Infinity")));
  EXPECT_THAT(data_of(page), Not(HasSubstr("NaN")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPageOddNumbers,
    ::testing::Values(
        OddNumbersCase{"the API's K/D 1e307, which rounding makes infinite",
                       [](std::vector<ArchivedMatch>& m) {
                         m[3].kills.reset();
                         m[3].api_kd_ratio = 1e307;
                       },
                       ""},
        OddNumbersCase{"infinite kills",
                       [](std::vector<ArchivedMatch>& m) { m[5].kills = kInfinity; }, ""},
        OddNumbersCase{"infinite kills and deaths",
                       [](std::vector<ArchivedMatch>& m) {
                         m[5].kills = kInfinity;
                         m[5].deaths = kInfinity;
                       },
                       ""},
        OddNumbersCase{"kills whose sum overflows",
                       [](std::vector<ArchivedMatch>& m) {
                         for (ArchivedMatch& match : m) match.kills = 1.5e308;
                       },
                       ""},
        OddNumbersCase{"NaN and infinite scores per minute",
                       [](std::vector<ArchivedMatch>& m) {
                         m[1].score_per_minute = kNaN;
                         m[2].score_per_minute = -kInfinity;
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

TEST(ReportPage, MatchTimesThatAreNoTimeStillMakeAPage) {
  // Rows as earlier versions stored them: 10^17 seconds, the int64 limits
  // (NaN became the lowest), 0 and before 1970.
  std::vector<ArchivedMatch> matches = testing::made_up_matches("p", 30, kLastStart, 1);
  const std::vector<std::int64_t> odd = {100000000000000000,
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min(), 0, -5};
  for (std::size_t i = 0; i < odd.size(); ++i) {
    matches[i].start_seconds = odd[i];
    matches[i].end_seconds = odd[odd.size() - 1 - i];
  }
  std::string page;
  ASSERT_NO_THROW(page = page_of(matches));
  const boost::json::value data = parse_json(data_of(page));
  EXPECT_EQ(non_finite_numbers(data), 0u);
  // The time axis holds only moments a browser can show as dates.
  std::size_t points = 0;
  for (const auto& [id, chart] : data.at("charts").as_object()) {
    if (chart.at("kind") != "timeline") continue;
    for (const boost::json::value& series : chart.at("series").as_array()) {
      for (const boost::json::value& point : series.at("points").as_array()) {
        const std::int64_t ms = point.at(0).as_int64();
        EXPECT_TRUE(ms >= kFirstMatchSecond * 1000 && ms <= kLastMatchSecond * 1000) << ms;
        ++points;
      }
    }
  }
  // K/D and score per minute of each match with a time, and the K/D of the
  // last 20 from the 20th match on.
  std::size_t windows = 0;
  const PlayerFigures figures = figures_by_player(matches).at(0);
  for (const MatchPoint& point : figures.points) {
    windows += point.rolling_kd && is_match_time(point.start_seconds);
  }
  EXPECT_EQ(points, 2 * (30 - odd.size()) + windows);
}

}  // namespace
}  // namespace velmora::tool
