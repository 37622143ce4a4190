// The report opened in a real browser: headless Chromium draws the page of a
// made-up archive, and the test reads the document after the scripts ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "tests/support/headless_browser.hpp"
#include "tests/support/made_up_matches.hpp"
#include "tests/support/made_up_report_lobbies.hpp"
#include "tests/support/process.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"
#include "velmora/json.hpp"

namespace velmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::filesystem::path kDemoStats =
    std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "stats.json";
// A window taller than the whole page of report_test_archive, so that every chart is in sight.
constexpr int kTallWindow = 60000;
// Measures a page from inside (see the file): its tables and the axes of its charts.
const std::filesystem::path kProbe =
    std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "support" / "report_probe.js";
// Screenshots stay in the test's working directory (the build tree) to be looked at.
const std::filesystem::path kScreenshots = std::filesystem::current_path() / "report_screenshots";

// The text of the element carrying data-field="field" inside `scope`, with
// the tags inside it (such as <time>) left out.
std::string field_text(const std::string& scope, const std::string& field) {
  const std::string marker = "data-field=\"" + field + "\"";
  std::size_t start = scope.find(marker);
  if (start == std::string::npos) return "(no " + field + ")";
  start = scope.find('>', start) + 1;
  std::size_t end = scope.find("</", start);
  // A <time> inside ends with its own closing tag first.
  if (scope.compare(end, 7, "</time>") == 0) end = scope.find("</", end + 7);
  return std::regex_replace(scope.substr(start, end - start), std::regex("<[^>]*>"), "");
}

// The part of the document that is the view of `range`.
std::string view_of(const std::string& dom, const std::string& range) {
  const std::size_t start = dom.find("<div class=\"view\" data-range=\"" + range + "\"");
  if (start == std::string::npos) return {};
  return dom.substr(start, dom.find("<div class=\"view\"", start + 1) - start);
}

// The part of `scope` that is the section of the player shown as `shown`.
std::string player_section(const std::string& scope, const std::string& shown) {
  const std::size_t start = scope.find("class=\"player\" data-player=\"" + shown + "\"");
  if (start == std::string::npos) return {};
  return scope.substr(start, scope.find("</section>", start) - start);
}

// The leaderboard row of `shown` in `scope`.
std::string board_row(const std::string& scope, const std::string& shown) {
  const std::size_t start = scope.find("<tr data-player=\"" + shown + "\"");
  if (start == std::string::npos) return {};
  return scope.substr(start, scope.find("</tr>", start) - start);
}

std::string two_decimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// What the page shows of a set of matches, summed here.
struct Sums {
  double matches = 0, with_result = 0, wins = 0, kills = 0, deaths = 0;
  void add(const tool::ArchivedMatch& match) {
    matches += 1;
    with_result += !match.result.empty();
    wins += match.result == "win";
    if (match.kills && match.deaths) {
      kills += *match.kills;
      deaths += *match.deaths;
    }
  }
  std::string kd() const { return two_decimals(deaths > 0 ? kills / deaths : kills); }
  std::string win_rate() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", wins / with_result * 100);
    return text;
  }
};

// Lines of the browser's log that are console messages of the page.
std::string console_lines(const std::string& log) {
  std::string lines;
  std::size_t from = 0;
  while (from < log.size()) {
    const std::size_t end = std::min(log.find('\n', from), log.size());
    const std::string line = log.substr(from, end - from);
    if (line.find(":CONSOLE") != std::string::npos) lines += line + "\n";
    from = end + 1;
  }
  return lines;
}

std::string utc_date(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  return {word(16), word(20)};
}

class ReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::filesystem::path> found = find_chromium();
    ASSERT_TRUE(found) << "chromium is not installed; `make deps` installs it";
    chromium_ = *found;
    std::filesystem::create_directories(kScreenshots);
  }

  // Writes the report of `matches` into the scratch directory and opens it.
  BrowserRun draw(const std::vector<tool::ArchivedMatch>& matches,
                  const tool::SnapshotsByPlayer& snapshots) {
    tool::write_report_files(matches, snapshots, dir_.path(), kLastStart + 3600);
    return open_in_browser(chromium_, page(), dir_.path(), 1280, 900);
  }

  void expect_screenshot(const std::string& name, int width) {
    const std::filesystem::path png = kScreenshots / name;
    std::filesystem::remove(png);
    const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), width, 2400, png);
    ASSERT_EQ(run.exit_code, 0) << run.log;
    EXPECT_THAT(network_requests(run.net_log), IsEmpty());
    const auto [png_width, png_height] = png_size(read_file(png));
    EXPECT_EQ(png_width, static_cast<std::uint32_t>(width)) << png;
    EXPECT_EQ(png_height, 2400u) << png;
  }

  // What report_probe.js found in the page at `width` CSS pixels, in a window
  // as tall as the page so that every chart of the shown view is drawn.
  boost::json::object probe(int width, const std::string& fragment = "") {
    const std::filesystem::path probed = dir_.path() / "probed.html";
    write_file(probed, with_test_script(read_file(page()), read_file(kProbe)));
    const BrowserRun run =
        open_in_browser(chromium_, probed, dir_.path(), width, kTallWindow, std::nullopt, fragment);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt)
        << run.dom.substr(run.dom.find("page-errors"), 2000);
    const std::string open = "<pre id=\"probe\">";
    // The last one: the probe's own text names the element too.
    const std::size_t start = run.dom.rfind(open);
    if (start == std::string::npos) {
      ADD_FAILURE() << "the probe wrote nothing";
      return {};
    }
    const std::size_t end = run.dom.find("</pre>", start);
    return velmora::parse_json(run.dom.substr(start + open.size(), end - start - open.size()))
        .as_object();
  }

  std::filesystem::path page() const { return dir_.path() / "report.html"; }

  std::filesystem::path chromium_;
  TempDir dir_;
};

TEST_F(ReportInBrowser, DrawsEveryChartWithTheRightNumbersAndNoRequest) {
  const std::vector<tool::ArchivedMatch> archive = report_test_archive(kLastStart);
  const boost::json::value stats = velmora::tool::read_json_file(kDemoStats);
  const tool::SnapshotsByPlayer snapshots{{"Kestrel#4820175", {snapshot_of(stats, kLastStart)}}};
  const BrowserRun run = draw(archive, snapshots);
  ASSERT_EQ(run.exit_code, 0) << run.log;

  EXPECT_EQ(attribute_of(run.dom, "html", "data-ready"), "true") << run.dom.substr(0, 2000);
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt)
      << run.dom.substr(run.dom.find("page-errors"), 2000);
  EXPECT_EQ(console_lines(run.log), "");
  EXPECT_THAT(network_requests(run.net_log), IsEmpty());

  // The charts in sight drew, the ones further down wait to be scrolled to:
  // those drawn are the first of the shown view, in the order of the page.
  const std::string all = view_of(run.dom, "all");
  const std::string lifetime = run.dom.substr(run.dom.find("<section id=\"lifetime\">"));
  const std::size_t charts = occurrences(all, "<canvas") + occurrences(lifetime, "<canvas");
  EXPECT_GT(charts, 4u * 6u);
  const std::size_t drawn = occurrences(run.dom, "data-drawn=\"true\"");
  EXPECT_GE(drawn, 1u);
  EXPECT_LT(drawn, charts / 2);
  std::size_t at = 0;
  for (std::size_t i = 0; i < drawn; ++i) {
    at = all.find("<canvas", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(all.substr(at, all.find('>', at) - at).find("data-drawn=\"true\""), std::string::npos)
        << "chart " << i << " in the page's order";
    at += 1;
  }

  // In a window tall enough for the whole page, every chart of the shown view
  // and of the lifetime part draws, and none of the hidden views.
  const BrowserRun tall = open_in_browser(chromium_, page(), dir_.path(), 1280, kTallWindow);
  ASSERT_EQ(tall.exit_code, 0) << tall.log;
  EXPECT_EQ(attribute_of(tall.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(tall.dom, "html", "data-errors"), std::nullopt)
      << tall.dom.substr(tall.dom.find("page-errors"), 2000);
  const std::string tall_all = view_of(tall.dom, "all");
  const std::string tall_lifetime = tall.dom.substr(tall.dom.find("<section id=\"lifetime\">"));
  EXPECT_EQ(occurrences(tall_all, "data-drawn=\"true\"") +
                occurrences(tall_lifetime, "data-drawn=\"true\""),
            charts);
  EXPECT_EQ(occurrences(tall.dom, "data-drawn=\"true\""), charts);

  // The header and each player's cards, against sums made here.
  EXPECT_EQ(field_text(run.dom, "players"), "4");
  EXPECT_EQ(field_text(run.dom, "matches"), "451");
  std::int64_t first = kLastStart;
  for (const tool::ArchivedMatch& match : archive) first = std::min(first, match.start_seconds);
  EXPECT_EQ(field_text(run.dom, "first"), utc_date(first));
  EXPECT_EQ(field_text(run.dom, "last"), "2026-12-03");
  std::map<std::string, std::array<double, 4>> sums;  // matches, wins, kills, deaths
  for (const tool::ArchivedMatch& match : archive) {
    std::array<double, 4>& sum = sums[match.player];
    sum[0] += 1;
    sum[1] += match.result == "win";
    sum[2] += match.kills.value_or(0);
    sum[3] += match.deaths.value_or(0);
  }
  const std::string kestrel = player_section(all, "Kestrel#4820175");
  ASSERT_FALSE(kestrel.empty());
  EXPECT_EQ(field_text(kestrel, "matches"), "300");
  EXPECT_EQ(field_text(kestrel, "kd"),
            two_decimals(sums["Kestrel#4820175"][2] / sums["Kestrel#4820175"][3]));
  const std::string solo = player_section(all, "Solo#1000001");
  EXPECT_EQ(field_text(solo, "matches"), "1");
  EXPECT_EQ(field_text(solo, "sessions"), "1");
  EXPECT_EQ(field_text(run.dom, "lifetime-kills"), "34,673");
  EXPECT_EQ(field_text(run.dom, "lifetime-kd"), "1.22");

  // Markup in the data stays text: the page's four scripts are the only ones,
  // and no image or bold element came from a map or mode name.
  EXPECT_EQ(occurrences(run.dom, "<script"), 4u);
  EXPECT_EQ(occurrences(run.dom, "<img"), 0u);
  EXPECT_EQ(occurrences(run.dom, "<b>"), 0u);
  EXPECT_THAT(run.dom, HasSubstr("&lt;script&gt;alert(\"x\")&lt;/script&gt; O'Neil &amp; \"Co\""));
  EXPECT_THAT(run.dom, HasSubstr("mp_&lt;img src=x onerror=alert(1)&gt;"));
  EXPECT_THAT(run.dom, HasSubstr("&lt;b&gt;bold&lt;/b&gt; \"mode\""));

  expect_screenshot("report-laptop.png", 1280);
  expect_screenshot("report-phone.png", 390);
}

// The Warzone section of `scope`, the part of `section` of the player shown as
// `shown`, and what the Warzone cards show of a set of matches, summed here.
std::string warzone_section(const std::string& scope) {
  const std::size_t start = scope.find("<section class=\"warzone\"");
  return start == std::string::npos ? std::string() : scope.substr(start);
}

std::string warzone_player(const std::string& section, const std::string& shown) {
  const std::size_t start = section.find("class=\"wz-player\" data-player=\"" + shown + "\"");
  if (start == std::string::npos) return {};
  return section.substr(start, section.find("</section>", start) - start);
}

struct WarzoneSums {
  double matches = 0, placed = 0, wins = 0, top5 = 0, top10 = 0, kills = 0, deaths = 0, damage = 0;
  void add(const tool::ArchivedMatch& match) {
    matches += 1;
    kills += match.kills.value_or(0);
    deaths += match.deaths.value_or(0);
    damage += match.damage_done.value_or(0);
    const double place = match.placement.value_or(0);
    // Only a whole number from 1 on is a place.
    if (!(place >= 1) || place != static_cast<double>(static_cast<long long>(place))) return;
    placed += 1;
    wins += place == 1;
    top5 += place <= 5;
    top10 += place <= 10;
  }
  static std::string percent(double part, double whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", part / whole * 100);
    return text;
  }
};

TEST_F(ReportInBrowser, DrawsTheWarzoneSectionWithItsOwnNumbers) {
  const std::vector<tool::ArchivedMatch> archive = report_test_archive_with_warzone(kLastStart);
  tool::write_report_files(archive, {}, dir_.path(), kLastStart + 3600);
  // Charts are drawn as they come into sight: a window as tall as the page shows them all.
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 1280, kTallWindow);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(attribute_of(run.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt)
      << run.dom.substr(run.dom.find("page-errors"), 2000);
  EXPECT_EQ(console_lines(run.log), "");
  EXPECT_THAT(network_requests(run.net_log), IsEmpty());

  const std::string all = view_of(run.dom, "all");
  const std::string section = warzone_section(all);
  ASSERT_FALSE(section.empty());
  // Every chart of the view drew, the Warzone ones among them.
  EXPECT_GE(occurrences(section, "<canvas"), 3u * 3u);
  EXPECT_EQ(occurrences(all, "data-drawn=\"true\""), occurrences(all, "<canvas"));
  EXPECT_EQ(field_text(run.dom, "matches"), std::to_string(archive.size()));

  std::map<std::string, Sums> multiplayer;
  std::map<std::string, WarzoneSums> warzone;
  for (const tool::ArchivedMatch& match : archive) {
    if (match.mode_type == "mp") multiplayer[match.player].add(match);
    if (match.mode_type == "wz") warzone[match.player].add(match);
  }
  ASSERT_EQ(warzone.size(), 3u);
  for (const auto& [player, sum] : warzone) {
    SCOPED_TRACE(player);
    const std::string own = warzone_player(section, player);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(field_text(own, "wz-matches"), std::to_string(static_cast<int>(sum.matches)));
    EXPECT_EQ(field_text(own, "wz-wins"), std::to_string(static_cast<int>(sum.wins)));
    EXPECT_EQ(field_text(own, "wz-win-rate"), WarzoneSums::percent(sum.wins, sum.placed));
    EXPECT_EQ(field_text(own, "wz-top5"), WarzoneSums::percent(sum.top5, sum.placed));
    EXPECT_EQ(field_text(own, "wz-top10"), WarzoneSums::percent(sum.top10, sum.placed));
    EXPECT_EQ(field_text(own, "wz-kd"), two_decimals(sum.kills / sum.deaths));
    const std::string row = board_row(section, player);
    EXPECT_EQ(field_text(row, "wz-lb-matches"), std::to_string(static_cast<int>(sum.matches)));
    EXPECT_EQ(field_text(row, "wz-lb-top10"), WarzoneSums::percent(sum.top10, sum.placed));
  }
  // The multiplayer cards and leaderboard hold multiplayer matches only, and
  // the player of Warzone matches only has no multiplayer section.
  const std::string before_warzone = all.substr(0, all.find("<section class=\"warzone\""));
  for (const auto& [player, sum] : multiplayer) {
    SCOPED_TRACE(player);
    if (player == kMarkupPlayer) continue;
    const std::string own = player_section(before_warzone, player);
    EXPECT_EQ(field_text(own, "matches"), std::to_string(static_cast<int>(sum.matches)));
    EXPECT_EQ(field_text(own, "kd"), sum.kd());
    EXPECT_EQ(field_text(board_row(before_warzone, player), "lb-matches"),
              std::to_string(static_cast<int>(sum.matches)));
  }
  EXPECT_EQ(player_section(before_warzone, "Dropper#5550001"), "");
  EXPECT_EQ(board_row(before_warzone, "Dropper#5550001"), "");

  // The 7-day view draws its own Warzone charts when chosen.
  const BrowserRun week = open_in_browser(chromium_, page(), dir_.path(), 1280, 900, std::nullopt,
                                          "#last-7-days-warzone");
  ASSERT_EQ(week.exit_code, 0) << week.log;
  EXPECT_EQ(attribute_of(week.dom, "html", "data-range"), "last-7-days");
  EXPECT_EQ(attribute_of(week.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(week.dom, "html", "data-errors"), std::nullopt);
  const std::string shown = view_of(week.dom, "last-7-days");
  // Opened at the Warzone section, its charts are the ones in sight.
  EXPECT_GT(occurrences(warzone_section(shown), "data-drawn=\"true\""), 0u);

  expect_screenshot("report-warzone-laptop.png", 1280);
}

// Opened at #last-30-days in Asia/Kolkata (UTC+05:30, no summer time): the
// cards and the leaderboard hold the sums of the last 30 days made here, and
// the times are Kolkata's.
TEST_F(ReportInBrowser, ARangeButtonShowsThatRangesSumsInTheViewersTime) {
  const std::vector<tool::ArchivedMatch> archive = report_test_archive(kLastStart);
  tool::write_report_files(archive, {}, dir_.path(), kLastStart + 3600);
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 1280, 900, std::nullopt,
                                         "#last-30-days", {{"TZ", "Asia/Kolkata"}});
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(attribute_of(run.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(run.dom, "html", "data-range"), "last-30-days");
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt);
  EXPECT_THAT(network_requests(run.net_log), IsEmpty());

  std::map<std::string, Sums> sums;
  for (const tool::ArchivedMatch& match : archive) {
    if (match.start_seconds > kLastStart - 30 * 86400) sums[match.player].add(match);
  }
  const std::string view = view_of(run.dom, "last-30-days");
  ASSERT_THAT(view, Not(HasSubstr("data-range=\"last-30-days\" hidden")));
  EXPECT_THAT(view_of(run.dom, "all"), HasSubstr("data-range=\"all\" hidden"));
  ASSERT_GE(sums.size(), 3u);
  for (const auto& [player, sum] : sums) {
    SCOPED_TRACE(player);
    // That name reads back from the document in the browser's own escaping.
    if (player == kMarkupPlayer) continue;
    const std::string section = player_section(view, player);
    EXPECT_EQ(field_text(section, "matches"), std::to_string(static_cast<int>(sum.matches)));
    EXPECT_EQ(field_text(section, "kd"), sum.kd());
    EXPECT_EQ(field_text(section, "win-rate"), sum.win_rate());
    const std::string row = board_row(view, player);
    EXPECT_EQ(field_text(row, "lb-matches"), std::to_string(static_cast<int>(sum.matches)));
    EXPECT_EQ(field_text(row, "lb-kd"), sum.kd());
    EXPECT_EQ(field_text(row, "lb-win-rate"), sum.win_rate());
  }
  // The all view's cards differ: the check can tell the ranges apart.
  const std::string all_kestrel = player_section(view_of(run.dom, "all"), "Kestrel#4820175");
  EXPECT_NE(field_text(all_kestrel, "matches"),
            field_text(player_section(view, "Kestrel#4820175"), "matches"));

  // The zone is named once, and the newest match (21:40 UTC) shows at 03:10
  // the next day.
  EXPECT_THAT(field_text(run.dom, "time-zone"), HasSubstr("UTC+05:30"));
  EXPECT_EQ(field_text(run.dom, "last"), "2026-12-04");
  const std::string kestrel = player_section(view, "Kestrel#4820175");
  const std::size_t newest = kestrel.find("<time datetime=\"2026-12-03T21:40:00Z\"");
  ASSERT_NE(newest, std::string::npos);
  const std::size_t shown_from = kestrel.find('>', newest) + 1;
  EXPECT_EQ(std::regex_replace(
                kestrel.substr(shown_from, kestrel.find("</time>", shown_from) - shown_from),
                std::regex("<[^>]*>"), ""),
            "2026-12-04 03:10");
  EXPECT_THAT(run.dom, Not(HasSubstr("21:40 UTC")));
}

// The insights read in the browser, made and viewed in Asia/Kolkata (UTC+05:30
// all year): Kestrel's record of kills links to its match's row, and the
// sentence under the days of the week names the best and the worst day with
// 30 matches or more, as the sums made here from Kolkata's days say.
TEST_F(ReportInBrowser, InsightsShowARecordAndASentenceOfTheViewersDays) {
  const char* zone = std::getenv("TZ");
  const std::optional<std::string> old_zone =
      zone ? std::optional<std::string>(zone) : std::nullopt;
  ::setenv("TZ", "Asia/Kolkata", 1);
  const std::vector<tool::ArchivedMatch> archive = report_test_archive(kLastStart);
  tool::write_report_files(archive, {}, dir_.path(), kLastStart + 3600);
  if (old_zone) {
    ::setenv("TZ", old_zone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 390, 900, std::nullopt,
                                         "#all-player-0", {{"TZ", "Asia/Kolkata"}});
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt);
  const std::string kestrel = player_section(view_of(run.dom, "all"), "Kestrel#4820175");
  ASSERT_FALSE(kestrel.empty());

  constexpr std::int64_t kKolkata = 5 * 3600 + 1800;
  constexpr const char* kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                   "Friday", "Saturday", "Sunday"};
  double most_kills = -1;
  std::map<int, Sums> by_day;
  for (const tool::ArchivedMatch& match : archive) {
    if (match.player != "Kestrel#4820175" || !match.kills || !match.deaths) continue;
    most_kills = std::max(most_kills, *match.kills);
    // 1970-01-01 was a Thursday, the fourth day from Monday.
    by_day[static_cast<int>(((match.start_seconds + kKolkata) / 86400 + 3) % 7)].add(match);
  }
  EXPECT_EQ(field_text(kestrel, "record-kills"), std::to_string(static_cast<int>(most_kills)));
  // Its link leads to a row of the page.
  const std::size_t record = kestrel.find("data-field=\"record-kills\"");
  const std::size_t href = kestrel.find("href=\"#", record) + 7;
  const std::string target = kestrel.substr(href, kestrel.find('"', href) - href);
  EXPECT_EQ(occurrences(run.dom, "<tr id=\"" + target + "\">"), 1u) << target;

  const Sums* best = nullptr;
  const Sums* worst = nullptr;
  int best_day = 0, worst_day = 0;
  for (const auto& [day, sums] : by_day) {
    if (sums.matches < 30) continue;
    const double kd = sums.kills / sums.deaths;
    if (best == nullptr || kd > best->kills / best->deaths) best = &sums, best_day = day;
    if (worst == nullptr || kd < worst->kills / worst->deaths) worst = &sums, worst_day = day;
  }
  ASSERT_NE(best, worst);
  EXPECT_EQ(field_text(kestrel, "insight-weekday"),
            std::string("Your K/D is highest on ") + kDays[best_day] + " (" + best->kd() +
                " over " + std::to_string(static_cast<int>(best->matches)) +
                " matches) and lowest on " + kDays[worst_day] + " (" + worst->kd() + " over " +
                std::to_string(static_cast<int>(worst->matches)) + " matches).");
  // Made and viewed in one zone: no note that the zones differ.
  EXPECT_EQ(occurrences(kestrel, "<span hidden=\"\" class=\"zone-differs\">"), 1u);

  // Viewed in another zone, the note says so.
  const BrowserRun elsewhere = open_in_browser(chromium_, page(), dir_.path(), 390, 900,
                                               std::nullopt, "", {{"TZ", "America/New_York"}});
  ASSERT_EQ(elsewhere.exit_code, 0) << elsewhere.log;
  const std::string shown = player_section(view_of(elsewhere.dom, "all"), "Kestrel#4820175");
  EXPECT_EQ(occurrences(shown, "<span class=\"zone-differs\">"), 1u);
}

// A link to a player's part of a view (as the leaderboard's names are) shows
// that part, and the charts in sight there are the ones drawn first.
TEST_F(ReportInBrowser, ALinkToAPlayerDrawsThatPlayersChartsFirst) {
  tool::write_report_files(report_test_archive(kLastStart), {}, dir_.path(), kLastStart + 3600);
  // The second player by matches.
  const BrowserRun run =
      open_in_browser(chromium_, page(), dir_.path(), 1280, 900, std::nullopt, "#all-player-1");
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(attribute_of(run.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt);
  const std::string all = view_of(run.dom, "all");
  const std::string rook = player_section(all, "Rook#7730541");
  ASSERT_FALSE(rook.empty());
  EXPECT_GE(occurrences(rook, "data-drawn=\"true\""), 1u);
  EXPECT_EQ(occurrences(rook, "data-drawn=\"true\""), occurrences(run.dom, "data-drawn=\"true\""));
}

// The link of a match's row in a range's table of the last matches opens its
// lobby's scoreboard in the view of all matches, with no request.
TEST_F(ReportInBrowser, AMatchsLinkOpensItsScoreboardInThePage) {
  const std::vector<tool::ArchivedMatch> matches =
      made_up_matches("Kestrel#4820175", 30, kLastStart, 1);
  tool::write_report_files(matches, {}, dir_.path(), kLastStart + 3600,
                           made_up_report_lobbies(matches));
  const std::string written = read_file(page());
  ASSERT_THAT(view_of(written, "last-7-days"), HasSubstr("<a href=\"#all-player-0-lobby-0\">"));
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 1280, 900, std::nullopt,
                                         "#all-player-0-lobby-0");
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(network_requests(run.net_log), IsEmpty());
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt);
  EXPECT_EQ(attribute_of(run.dom, "html", "data-range"), "all");
  EXPECT_EQ(occurrences(run.dom, "<details class=\"lobby\" id=\"all-player-0-lobby-0\" open=\"\">"),
            1u);
  // The others stay closed.
  EXPECT_EQ(occurrences(run.dom, "<details class=\"lobby\" id=\"all-player-0-lobby-1\">"), 1u);
}

// At a phone's 390 pixels the last matches fit without scrolling sideways,
// with the result, kills and deaths and K/D first.
TEST_F(ReportInBrowser, OnAPhoneTheLastMatchesFitWithResultAndKdFirst) {
  tool::write_report_files(report_test_archive(kLastStart), {}, dir_.path(), kLastStart + 3600);
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 390, 900);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  const std::string all = view_of(run.dom, "all");
  EXPECT_EQ(occurrences(all, "class=\"panel scroll recent\" data-fits=\"true\""), 4u);
  EXPECT_EQ(occurrences(all, "recent\" data-fits=\"false\""), 0u);
  EXPECT_THAT(all, HasSubstr("<thead><tr><th>Result</th><th class=\"num\">K\u2013D</th>"
                             "<th class=\"num\">K/D</th>"));
  // The same table at a laptop's width fits too; at 390 pixels it is the
  // phone layout that makes it fit, not the data.
  const BrowserRun wide = open_in_browser(chromium_, page(), dir_.path(), 1280, 900);
  EXPECT_EQ(
      occurrences(view_of(wide.dom, "all"), "class=\"panel scroll recent\" data-fits=\"true\""),
      4u);
}

TEST_F(ReportInBrowser, AnEmptyArchiveGivesAFriendlyPage) {
  const BrowserRun run = draw({}, {});
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(attribute_of(run.dom, "html", "data-ready"), "true");
  EXPECT_EQ(attribute_of(run.dom, "html", "data-errors"), std::nullopt);
  EXPECT_EQ(console_lines(run.log), "");
  EXPECT_THAT(network_requests(run.net_log), IsEmpty());
  EXPECT_THAT(run.dom, HasSubstr("No matches archived yet"));
  EXPECT_EQ(field_text(run.dom, "matches"), "0");
  EXPECT_EQ(occurrences(run.dom, "<canvas"), 0u);
  expect_screenshot("report-empty-phone.png", 390);
}

// The texts of a JSON array of texts.
std::vector<std::string> texts(const boost::json::value& list) {
  std::vector<std::string> all;
  for (const boost::json::value& text : list.as_array()) all.emplace_back(text.as_string());
  return all;
}

// The texts of a JSON array of texts, a line each (all of them, where a
// failing check on the list would print the first 32).
std::string lines(const boost::json::value& list) {
  std::string all;
  for (const std::string& text : texts(list)) all += text + "\n";
  return all;
}

// Every table of every view and of the lifetime part, with the numbers of
// every chart opened, at a phone's and a laptop's width: no panel reaches past
// the window, no word is broken inside a cell, a table that scrolls sideways
// says so above it, and a table of players (leaderboards, played together,
// squad mates) scrolled sideways to its end still shows each row's name; on
// the laptop none needs to scroll. Every match has its lobby, so the
// lobbies' tables and scoreboards are measured too.
TEST_F(ReportInBrowser, EveryTableIsReadableOnAPhoneAndALaptop) {
  const boost::json::value stats = velmora::tool::read_json_file(kDemoStats);
  const std::vector<tool::ArchivedMatch> matches = report_test_archive_with_warzone(kLastStart);
  // With a lobby for each of Kestrel's matches: the lobbies' tables and their scoreboards
  // (of 12 and of 150 players).
  std::vector<tool::ArchivedMatch> kestrels;
  std::copy_if(matches.begin(), matches.end(), std::back_inserter(kestrels),
               [](const tool::ArchivedMatch& match) { return match.player == "Kestrel#4820175"; });
  tool::write_report_files(matches, {{"Kestrel#4820175", {snapshot_of(stats, kLastStart)}}},
                           dir_.path(), kLastStart + 3600, made_up_report_lobbies(kestrels));
  EXPECT_THAT(read_file(page()), HasSubstr("<details class=\"lobby\""));
  for (const int width : {390, 1280}) {
    SCOPED_TRACE(width);
    const boost::json::object found = probe(width);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.at("width"), width);
    // Recent matches, numbers of the charts, leaderboards, in four views.
    EXPECT_GT(found.at("tables").as_int64(), 4 * 30);
    EXPECT_EQ(lines(found.at("problems")), "");
    if (width == 1280) {
      EXPECT_EQ(lines(found.at("scrolling")), "");
    }
  }
}

// The charts' data of a report page's text.
boost::json::value report_data(const std::string& written) {
  const std::string open = "id=\"report-data\">";
  const std::size_t start = written.find(open) + open.size();
  return velmora::parse_json(written.substr(start, written.find("</script>", start) - start));
}

// One flawless match (36 kills, no death) of Kestrel's: the K/D chart as drawn
// ends its axis where the page's data says (above the bulk of the matches,
// far below 36), and the match is drawn on that top edge.
TEST_F(ReportInBrowser, AFlawlessMatchIsDrawnAtTheTopOfItsKdAxis) {
  std::vector<tool::ArchivedMatch> archive = report_test_archive(kLastStart);
  for (tool::ArchivedMatch& match : archive) {
    if (match.player != "Kestrel#4820175" || match.start_seconds != kLastStart) continue;
    match.kills = 36;
    match.deaths = 0;
  }
  tool::write_report_files(archive, {}, dir_.path(), kLastStart + 3600);
  const boost::json::value data = report_data(read_file(page()));
  const boost::json::object found = probe(1280);
  ASSERT_FALSE(found.empty());
  std::size_t scaled = 0;
  for (const boost::json::value& drawn : found.at("axes").as_array()) {
    const boost::json::object& plot =
        data.at("charts").at(drawn.at("chart").as_string()).as_object();
    if (!plot.contains("max")) continue;
    ++scaled;
    SCOPED_TRACE(boost::json::serialize(drawn));
    EXPECT_EQ(plot.at("y"), "K/D");
    EXPECT_EQ(drawn.at("scales").at("y").at("max").to_number<double>(),
              plot.at("max").to_number<double>());
    EXPECT_LT(plot.at("max").to_number<double>(), 36);
    const boost::json::value& beyond = plot.at("series").as_array().back();
    EXPECT_EQ(beyond.at("style"), "beyond");
    ASSERT_EQ(beyond.at("points").as_array().size(), 1u);
    EXPECT_EQ(beyond.at("points").at(0).at(1).to_number<double>(), 36);
  }
  // Kestrel's K/D chart in the view shown, of all matches.
  EXPECT_EQ(scaled, 1u);
}

// Every axis of a rate in percent (win rates, top-10 rates) ends at 100 %, as
// drawn, in the multiplayer bars and the Warzone ones.
TEST_F(ReportInBrowser, RateAxesEndAtOneHundredPercent) {
  tool::write_report_files(report_test_archive_with_warzone(kLastStart), {}, dir_.path(),
                           kLastStart + 3600);
  const boost::json::value data = report_data(read_file(page()));
  const boost::json::object found = probe(1280);
  ASSERT_FALSE(found.empty());
  std::size_t rate_axes = 0;
  for (const boost::json::value& drawn : found.at("axes").as_array()) {
    const boost::json::object& plot =
        data.at("charts").at(drawn.at("chart").as_string()).as_object();
    if (plot.at("kind") != "bars") continue;
    const std::string first = plot.contains("horizontal") ? "x" : "y";
    const boost::json::array& all = plot.at("series").as_array();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].as_object().contains("max")) continue;
      ++rate_axes;
      const std::string axis = i == 0 ? first : first + "2";
      SCOPED_TRACE(boost::json::serialize(drawn));
      EXPECT_EQ(all[i].at("max").to_number<double>(), 100);
      EXPECT_EQ(drawn.at("scales").at(axis).at("max").to_number<double>(), 100);
    }
  }
  // Sessions, modes, maps and weapons of four players; Warzone modes of three.
  EXPECT_GE(rate_axes, 4u * 3u + 3u);
}

// The table check can fail: a table wider than its panel with no hint, a
// panel wider than the window, a word broken in a narrow cell and a table of
// players whose names scroll away are caught.
TEST_F(ReportInBrowser, TheTableCheckSeesACutTableAndABrokenWord) {
  write_file(page(),
             "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Security-Policy\" "
             "content=\"default-src 'none'; script-src 'none'; style-src "
             "'unsafe-inline'\"></head><body style=\"margin:0\">"
             "<div style=\"overflow-x:auto;width:200px\"><table><tr><td style=\"white-space:"
             "nowrap\">A cell far wider than its panel of two hundred pixels</td></tr></table>"
             "</div><div style=\"overflow-x:auto;width:2000px\"><table><tr><td>wide</td></tr>"
             "</table></div><table><tr><td style=\"width:40px;max-width:40px;overflow-wrap:"
             "anywhere\">Deathmatch</td></tr></table><p class=\"scroll-hint\">Scroll</p>"
             "<div style=\"overflow-x:auto;width:200px\"><table><thead><tr><th>Player</th>"
             "<th>Figure</th></tr></thead><tbody><tr><td>Somebody</td><td style=\"white-space:"
             "nowrap\">A figure far wider than its panel of two hundred pixels</td></tr></tbody>"
             "</table></div></body></html>");
  const boost::json::object found = probe(390);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.at("tables"), 4);
  const std::vector<std::string> problems = texts(found.at("problems"));
  ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
  EXPECT_THAT(problems[0], HasSubstr("scrolls sideways with no hint"));
  EXPECT_THAT(problems[1], HasSubstr("reaches past the window"));
  EXPECT_THAT(problems[2], HasSubstr("breaks the word \"Deathmatch\""));
  EXPECT_THAT(problems[3], HasSubstr("loses the name \"Somebody\" when scrolled sideways"));
}

// The request check can fail: a page that loads an image from a host is caught.
TEST_F(ReportInBrowser, TheNetworkCheckSeesAPagesRequest) {
  write_file(page(),
             "<!DOCTYPE html><html><body><img src=\"http://127.0.0.1:9/x.png\"></body></html>");
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 800, 600);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(network_requests(run.net_log), ::testing::ElementsAre("http://127.0.0.1:9/x.png"));
}

// The console check can fail: a page's uncaught error shows in the browser's log.
TEST_F(ReportInBrowser, TheConsoleCheckSeesAPagesError) {
  write_file(
      page(),
      "<!DOCTYPE html><html><body><script>throw new Error('on purpose')</script></body></html>");
  const BrowserRun run = open_in_browser(chromium_, page(), dir_.path(), 800, 600);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(console_lines(run.log), HasSubstr("on purpose"));
}

}  // namespace
}  // namespace velmora::testing
