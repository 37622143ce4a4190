#include "tool/report/page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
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

}  // namespace
}  // namespace velmora::tool
