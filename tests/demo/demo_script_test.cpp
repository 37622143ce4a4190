// End-to-end test of scripts/demo.sh: the demo server, the tool's fetch,
// backfill, clean and split commands on the sample data, and the server's end
// on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/process.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"
#include "velmora/replacements.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::read_file;
using velmora::testing::RunResult;
using velmora::testing::TempDir;

const fs::path kSourceDir = VELMORA_SOURCE_DIR;
const fs::path kSampleDir = kSourceDir / "data" / "demo";

std::string display(std::string_view identifier) {
  return std::string(velmora::display_name(identifier).value_or(identifier));
}

std::vector<std::string> file_names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != ".lock") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> keys_of(const json::value& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.as_object()) keys.emplace_back(member.key());
  return keys;
}

// Whether the process the script started is gone (reaped, not merely a zombie).
bool process_is_gone(const fs::path& pid_file) {
  const pid_t pid = std::stoi(read_file(pid_file));
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class DemoScript : public ::testing::Test {
 protected:
  RunResult run_demo(std::map<std::string, std::string> environment = {}) {
    environment.emplace("VELMORA_DEMO_SERVER", VELMORA_DEMO_SERVER);
    environment.emplace("VELMORA_BINARY", velmora::testing::binary_path().string());
    environment.emplace("VELMORA_DEMO_DIR", demo_dir().string());
    environment.emplace("VELMORA_BACKFILL_PAUSE_MS", "0");
    return velmora::testing::run_program(kSourceDir / "scripts" / "demo.sh", {}, scratch_.path(),
                                         "", environment);
  }

  fs::path demo_dir() const { return scratch_.path() / "demo"; }
  fs::path stats_dir() const { return demo_dir() / "stats"; }

  TempDir scratch_;
};

TEST_F(DemoScript, FetchesCleansAndSplitsTheSampleData) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err
                                 << read_file(demo_dir() / "server.log");
  EXPECT_NE(result.out.find("Results are in " + stats_dir().string()), std::string::npos)
      << result.out;
  EXPECT_TRUE(process_is_gone(demo_dir() / "server.pid"));

  EXPECT_EQ(
      file_names(stats_dir()),
      (std::vector<std::string>{"connectedAccounts.json", "cp.json", "eventFeed.json",
                                "friendFeed.json", "history.sqlite", "identities.json", "info.json",
                                "map_list.json", "match_info.json", "matches.csv", "report.html",
                                "season_loot.json", "settings.json", "stats.json"}));

  // Answers that neither the mapping nor the clean command touch are saved as served.
  const std::vector<std::pair<std::string, std::string>> saved_as_served = {
      {"identities.json", "identities.json"},
      {"map_list.json", "map_list.json"},
      {"season_loot.json", "season_loot.json"},
      {"cp.json", "cod_points.json"},
      {"connectedAccounts.json", "connected_accounts.json"},
      {"settings.json", "settings.json"}};
  for (const auto& [saved, sample] : saved_as_served) {
    EXPECT_EQ(velmora::parse_json(velmora::testing::read_file(stats_dir() / saved)),
              velmora::parse_json(velmora::testing::read_file(kSampleDir / sample)))
        << saved;
  }
  const json::value info =
      velmora::parse_json(velmora::testing::read_file(stats_dir() / "info.json"));
  const json::value user_info =
      velmora::parse_json(velmora::testing::read_file(kSampleDir / "userInfo.json"));
  EXPECT_EQ(info.at("userName"), user_info.at("userInfo").at("userName"));
  EXPECT_EQ(info.at("identities").as_array().size(), user_info.at("identities").as_array().size());

  // The server's log lists no request for a path it does not know.
  EXPECT_NE(read_file(demo_dir() / "server.log").find(", 0 of them to unknown paths."),
            std::string::npos);
}

TEST_F(DemoScript, WarzoneIsFetchedIntoAFolderOfItsOwn) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("\n$ velmora-stats --title wz -p Kestrel#4820175\n"), std::string::npos)
      << result.out;
  const fs::path warzone = stats_dir() / "wz";
  ASSERT_EQ(file_names(warzone), (std::vector<std::string>{"match_info.json", "stats.json"}));
  for (const std::string name : {"wz/match_info.json", "wz/stats.json"}) {
    EXPECT_NE(result.out.find("  " + name + " "), std::string::npos) << name << " in\n"
                                                                     << result.out;
  }
  // Neither the mapping nor the clean command touch the Warzone statistics.
  EXPECT_EQ(velmora::parse_json(read_file(warzone / "stats.json")),
            velmora::parse_json(read_file(kSampleDir / "wz_stats.json")));

  const json::value history = velmora::parse_json(read_file(warzone / "match_info.json"));
  const json::array& matches = history.at("data").at("matches").as_array();
  ASSERT_EQ(matches.size(), 20u);
  std::int64_t previous_start = std::numeric_limits<std::int64_t>::max();
  for (const json::value& match : matches) {
    EXPECT_EQ(match.at("gameType"), "wz");
    EXPECT_TRUE(std::string_view(match.at("mode").as_string()).starts_with("br_")) << match;
    const json::value& stats = match.at("playerStats");
    const std::int64_t placement = stats.at("teamPlacement").as_int64();
    EXPECT_GE(placement, 1);
    EXPECT_LE(placement, match.at("teamCount").as_int64());
    for (const char* number : {"kills", "deaths", "damageDone", "damageTaken", "timePlayed"}) {
      EXPECT_GE(stats.at(number).as_int64(), 0) << number;
    }
    // Newest first, and the fetch's mapping filled times and labels.
    EXPECT_LT(match.at("utcEndSeconds").as_int64(), previous_start);
    previous_start = match.at("utcStartSeconds").as_int64();
    EXPECT_TRUE(match.at("utcStartDateTime").is_string());
    EXPECT_TRUE(
        match.at("player").at("loadouts").at(0).at("primaryWeapon").at("label").is_string());
  }
  // The Warzone matches are archived as a history of their own: 320 multiplayer
  // matches and 20 of Warzone.
  EXPECT_NE(result.out.find("Report of Kestrel#4820175 and 340 matches"), std::string::npos)
      << result.out;
  const velmora::tool::MatchArchive archive(stats_dir() / "history.sqlite");
  EXPECT_EQ(archive.count("Kestrel#4820175", velmora::tool::HistoryKind{"mw", "wz"}), 20);
  EXPECT_NE(read_file(stats_dir() / "report.html").find("Warzone"), std::string::npos);
}

TEST_F(DemoScript, StatisticsAreRenderedRenamedAndOrdered) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const json::value sample =
      velmora::parse_json(velmora::testing::read_file(kSampleDir / "stats.json"));
  const json::value cleaned =
      velmora::parse_json(velmora::testing::read_file(stats_dir() / "stats.json"));
  const json::value& before = sample.at("data").at("lifetime");
  const json::value& after = cleaned.at("data").at("lifetime");

  const json::value& total_time = after.at("all").at("properties").at("timePlayedTotal");
  ASSERT_TRUE(total_time.is_string());
  EXPECT_TRUE(std::string_view(total_time.as_string()).ends_with(" Seconds")) << total_time;

  // The mode table: display names, in descending order of the time played,
  // which the sample holds in seconds; equal times keep the sample's order.
  // (seconds, sample position, name): the position keeps equal times in order.
  std::vector<std::tuple<std::int64_t, std::size_t, std::string>> by_time;
  std::vector<std::string> sample_modes;
  for (const auto& [mode, entry] : before.at("mode").as_object()) {
    by_time.emplace_back(-entry.at("properties").at("timePlayed").to_number<std::int64_t>(),
                         by_time.size(), display(mode));
    sample_modes.push_back(display(mode));
  }
  std::sort(by_time.begin(), by_time.end());
  std::vector<std::string> expected_modes;
  for (const auto& mode : by_time) expected_modes.push_back(std::get<2>(mode));
  std::vector<std::string> cleaned_modes = keys_of(after.at("mode"));
  EXPECT_EQ(cleaned_modes, expected_modes);
  // The sample is not in that order to begin with, so the demo shows the ordering.
  EXPECT_NE(cleaned_modes, sample_modes);

  // Weapon categories and weapons by display name; the ordered categories by kills.
  for (const auto& [category, weapons] : before.at("itemData").as_object()) {
    const json::value* renamed = after.at("itemData").as_object().if_contains(display(category));
    ASSERT_NE(renamed, nullptr) << category;
    std::vector<std::string> names;
    for (const auto& weapon : weapons.as_object()) names.push_back(display(weapon.key()));
    std::vector<std::string> renamed_names = keys_of(*renamed);
    if (display(category) == "Marksman Rifles" || display(category) == "Melee") {
      std::vector<std::int64_t> kills;
      for (const auto& weapon : renamed->as_object()) {
        kills.push_back(weapon.value().at("properties").at("kills").as_int64());
      }
      EXPECT_TRUE(std::is_sorted(kills.rbegin(), kills.rend())) << category;
      std::sort(names.begin(), names.end());
      std::sort(renamed_names.begin(), renamed_names.end());
    }
    EXPECT_EQ(renamed_names, names) << category;
  }
}

TEST_F(DemoScript, MatchHistoryIsLabelledRenderedAndSplit) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const json::value sample =
      velmora::parse_json(velmora::testing::read_file(kSampleDir / "match_history.json"));
  const json::value history =
      velmora::parse_json(velmora::testing::read_file(stats_dir() / "match_info.json"));
  const json::array& sample_matches = sample.at("data").at("matches").as_array();
  const json::array& matches = history.at("data").at("matches").as_array();
  ASSERT_EQ(matches.size(), sample_matches.size());

  std::vector<std::string> expected_files;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const json::value& match = matches[i];
    const json::value& original = sample_matches[i];
    EXPECT_TRUE(std::string_view(match.at("utcStartSeconds").as_string()).starts_with("GMT: "));
    EXPECT_TRUE(match.at("utcStartDateTime").is_string());
    EXPECT_EQ(match.at("mode"), json::value(display(original.at("mode").as_string())));
    EXPECT_EQ(match.at("map"), json::value(display(original.at("map").as_string())));
    // The mapping labelled every weapon and perk of the loadouts.
    for (const json::value& loadout : match.at("player").at("loadouts").as_array()) {
      EXPECT_TRUE(loadout.at("primaryWeapon").at("label").is_string()) << i;
      EXPECT_TRUE(loadout.at("secondaryWeapon").at("label").is_string()) << i;
      for (const json::value& perk : loadout.at("perks").as_array()) {
        EXPECT_TRUE(perk.at("label").is_string()) << i;
      }
    }
    expected_files.push_back("match_" + std::to_string(i + 1) + ".json");
  }

  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(file_names(stats_dir() / "matches"), expected_files);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const json::value file = velmora::parse_json(velmora::testing::read_file(
        stats_dir() / "matches" / ("match_" + std::to_string(i + 1) + ".json")));
    EXPECT_EQ(file.at("matchID"), sample_matches[i].at("matchID"));
    EXPECT_EQ(file.at("player").as_object().if_contains("loadouts"), nullptr);
  }
}

TEST_F(DemoScript, BackfillGrowsTheArchivePastOnePage) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Backfill of Kestrel#4820175: 300 new matches, 320 archived, "),
            std::string::npos)
      << result.out;
  const velmora::tool::MatchArchive archive(stats_dir() / "history.sqlite");
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Kestrel#4820175"});
  EXPECT_GT(archive.count("Kestrel#4820175"), 20);
  // The fetch's 20 sample matches are in it, and the older ones end before them.
  const json::value sample =
      velmora::parse_json(velmora::testing::read_file(kSampleDir / "match_history.json"));
  std::int64_t sample_oldest_end = std::numeric_limits<std::int64_t>::max();
  for (const json::value& match : sample.at("data").at("matches").as_array()) {
    EXPECT_TRUE(archive.match_json("Kestrel#4820175", match.at("matchID").as_string()));
    sample_oldest_end = std::min(sample_oldest_end, match.at("utcEndSeconds").as_int64());
  }
  std::size_t older = 0;
  archive.for_each_match("Kestrel#4820175", [&](const velmora::tool::ArchivedMatch& match) {
    if (match.mode_type == "mp" && match.end_seconds < sample_oldest_end) ++older;
  });
  EXPECT_EQ(older, 300u);
}

TEST_F(DemoScript, ReportCoversTheWholeArchive) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Report of Kestrel#4820175 and 340 matches written to "
                            "stats/report.html and stats/matches.csv."),
            std::string::npos)
      << result.out;
  const std::string csv = read_file(stats_dir() / "matches.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 341) << "a header and one row per match";
  const std::string page = read_file(stats_dir() / "report.html");
  EXPECT_NE(page.find("Kestrel#4820175"), std::string::npos);
  // The lifetime part comes from the cleaned statistics.
  EXPECT_EQ(page.find("lifetime-note"), std::string::npos);
}

TEST_F(DemoScript, FeedsLoseTheirHtmlFragments) {
  const RunResult result = run_demo();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  for (const char* feed : {"friendFeed.json", "eventFeed.json"}) {
    const json::value cleaned =
        velmora::parse_json(velmora::testing::read_file(stats_dir() / feed));
    const json::array& events = cleaned.at("data").at("events").as_array();
    ASSERT_FALSE(events.empty()) << feed;
    for (const json::value& event : events) {
      const std::string_view text = event.at("rendered").as_string();
      EXPECT_EQ(text.find("&lt;"), std::string_view::npos) << feed << ": " << text;
      EXPECT_EQ(text.find("&quot;"), std::string_view::npos) << feed << ": " << text;
      EXPECT_EQ(text.find("span"), std::string_view::npos) << feed << ": " << text;
    }
  }
}

TEST_F(DemoScript, ServerStopsWhenACommandFails) {
  const RunResult result = run_demo({{"VELMORA_BINARY", "/bin/false"}});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.out.find("Results are in"), std::string::npos) << result.out;
  EXPECT_TRUE(process_is_gone(demo_dir() / "server.pid"));
}

}  // namespace
