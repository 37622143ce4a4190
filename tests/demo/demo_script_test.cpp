// End-to-end test of scripts/demo.sh: the demo server, the tool's backfill a
// week ago, the fetch today that fills the gap since, the friend's history,
// the clean, split and report commands on the sample data, and the server's
// end on every way out. The demo runs once for the tests of its results, with
// standard error on a pseudo-terminal as a player would see it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/demo/demo_play.hpp"
#include "tests/support/process.hpp"
#include "tests/support/terminal.hpp"
#include "tool/archive/lobby_rows.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/internal/replacements.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::read_file;
using velmora::testing::RunResult;
using velmora::testing::TempDir;

const fs::path kSourceDir = VELMORA_SOURCE_DIR;
const fs::path kSampleDir = kSourceDir / "data" / "demo";
// The players as scripts/demo.sh names them.
const std::string kPlayer = "Kestrel#4820175";
const std::string kFriend = "Wren#3305172";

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

std::map<std::string, std::string> demo_environment(const fs::path& demo_dir) {
  return {{"VELMORA_DEMO_SERVER", VELMORA_DEMO_SERVER},
          {"VELMORA_BINARY", velmora::testing::binary_path().string()},
          {"VELMORA_DEMO_DIR", demo_dir.string()},
          {"VELMORA_BACKFILL_PAUSE_MS", "0"}};
}

// The histories the demo server serves, made the way it makes them.
const velmora::demo::DemoPlay& demo_play() {
  static const velmora::demo::DemoPlay play = [] {
    const json::value sample = velmora::parse_json(read_file(kSampleDir / "match_history.json"));
    return velmora::demo::made_up_play(sample.at("data").at("matches").as_array(), kFriend);
  }();
  return play;
}

std::int64_t end_ms(const json::value& match) {
  return match.at("utcEndSeconds").to_number<std::int64_t>() * 1000;
}

std::size_t ended_before(const json::array& matches, std::int64_t moment_ms) {
  return static_cast<std::size_t>(
      std::count_if(matches.begin(), matches.end(),
                    [moment_ms](const json::value& match) { return end_ms(match) < moment_ms; }));
}

std::multiset<std::string> match_ids(const json::array& matches) {
  std::multiset<std::string> ids;
  for (const json::value& match : matches) ids.emplace(match.at("matchID").as_string());
  return ids;
}

// The player's archived multiplayer matches.
std::multiset<std::string> archived_ids(const velmora::tool::MatchArchive& archive,
                                        const std::string& player) {
  std::multiset<std::string> ids;
  archive.for_each_match(player, [&ids](const velmora::tool::ArchivedMatch& match) {
    if (match.mode_type == "mp") ids.insert(match.match_id);
  });
  return ids;
}

// The Warzone matches of the demo player: the undated history's page.
constexpr std::size_t kWarzoneMatches = 20;

// The targets of the requests in the demo server's log that contain `part`.
std::vector<std::string> logged_targets(const std::string& log, std::string_view part) {
  std::vector<std::string> targets;
  std::size_t line_start = 0;
  while (line_start < log.size()) {
    std::size_t line_end = log.find('\n', line_start);
    if (line_end == std::string::npos) line_end = log.size();
    const std::string_view line(log.data() + line_start, line_end - line_start);
    if (line.starts_with("GET ") && line.find(part) != std::string_view::npos) {
      targets.emplace_back(line.substr(4, line.find(' ', 4) - 4));
    }
    line_start = line_end + 1;
  }
  return targets;
}

class DemoScript : public ::testing::Test {
 protected:
  // One run of the demo for every test of its results.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<TempDir>();
    velmora::testing::PseudoTerminal terminal;
    const velmora::testing::ErrorStream on_terminal{terminal.terminal(), terminal.master(),
                                                    [&terminal] { terminal.close_terminal(); }};
    result_ = std::make_unique<RunResult>(
        velmora::testing::run_program(kSourceDir / "scripts" / "demo.sh", {}, scratch_->path(), "",
                                      demo_environment(demo_dir()), &on_terminal));
  }
  static void TearDownTestSuite() {
    result_.reset();
    scratch_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err << read_file(server_log());
  }

  static fs::path demo_dir() { return scratch_->path() / "demo"; }
  static fs::path stats_dir() { return demo_dir() / "stats"; }
  static fs::path server_log() { return demo_dir() / "server.log"; }
  /** What the script wrote on standard output. */
  static const std::string& out() { return result_->out; }
  /** What its commands showed on the terminal (standard error). */
  static const std::string& shown() { return result_->err; }

  static std::unique_ptr<TempDir> scratch_;
  static std::unique_ptr<RunResult> result_;
};

std::unique_ptr<TempDir> DemoScript::scratch_;
std::unique_ptr<RunResult> DemoScript::result_;

TEST_F(DemoScript, FetchesCleansAndSplitsTheSampleData) {
  EXPECT_NE(out().find("Results are in " + stats_dir().string()), std::string::npos) << out();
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
  EXPECT_NE(read_file(server_log()).find(", 0 of them to unknown paths."), std::string::npos);
}

TEST_F(DemoScript, StatisticsAreRenderedRenamedAndOrdered) {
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

TEST_F(DemoScript, BackfillArchivesThePlayersHistoryOfAWeekAgo) {
  const velmora::demo::DemoPlay& play = demo_play();
  const std::string week_ago = std::to_string(ended_before(play.player_matches, play.last_week_ms));
  EXPECT_NE(out().find("Backfill of " + kPlayer + ": " + week_ago +
                       " new Modern Warfare multiplayer matches, " + week_ago +
                       " archived, the oldest from "),
            std::string::npos)
      << out();
}

TEST_F(DemoScript, FetchFillsTheGapSinceAWeekAgo) {
  const velmora::demo::DemoPlay& play = demo_play();
  const json::array& matches = play.player_matches;
  const std::size_t since = matches.size() - ended_before(matches, play.last_week_ms);
  // More than a page was played since, so today's latest page does not reach the archive.
  ASSERT_GT(since, velmora::demo::kHistoryPage);
  EXPECT_NE(shown().find("Archive: " + std::to_string(since) +
                         " new Modern Warfare multiplayer matches for " + kPlayer + ", " +
                         std::to_string(matches.size()) + " in total."),
            std::string::npos)
      << shown();

  // The gap was asked for between the newest match of a week ago and the
  // oldest of today's latest page.
  std::int64_t newest_then = 0;
  for (const json::value& match : matches) {
    if (end_ms(match) < play.last_week_ms) newest_then = std::max(newest_then, end_ms(match));
  }
  const std::int64_t oldest_today = end_ms(matches.at(velmora::demo::kHistoryPage - 1));
  const std::vector<std::string> gap_pages =
      logged_targets(read_file(server_log()), "/start/" + std::to_string(newest_then) + "/end/");
  EXPECT_EQ(gap_pages.size(), 1u) << read_file(server_log());
  for (const std::string& target : gap_pages) {
    EXPECT_NE(target.find("/end/" + std::to_string(oldest_today) + "/"), std::string::npos)
        << target;
  }
}

TEST_F(DemoScript, ArchiveHoldsEveryMatchOfBothPlayersOnce) {
  const velmora::demo::DemoPlay& play = demo_play();
  const velmora::tool::MatchArchive archive(stats_dir() / "history.sqlite");
  EXPECT_EQ(archive.players(), (std::vector<std::string>{kPlayer, kFriend}));
  EXPECT_EQ(archived_ids(archive, kPlayer), match_ids(play.player_matches));
  EXPECT_EQ(archived_ids(archive, kFriend), match_ids(play.friend_matches));
  // The sample's matches are among them, with the sample's numbers.
  const json::value sample = velmora::parse_json(read_file(kSampleDir / "match_history.json"));
  for (const json::value& match : sample.at("data").at("matches").as_array()) {
    const std::optional<std::string> archived =
        archive.match_json(kPlayer, match.at("matchID").as_string());
    ASSERT_TRUE(archived) << match.at("matchID");
    EXPECT_EQ(velmora::parse_json(*archived).at("playerStats"), match.at("playerStats"));
  }
  // No dated page of match history was asked for twice (the latest page is
  // asked for a week ago and today).
  std::vector<std::string> pages = logged_targets(read_file(server_log()), "/matches/mp/start/");
  std::erase_if(pages, [](const std::string& target) {
    return target.find("/start/0/end/0/") != std::string::npos;
  });
  EXPECT_GT(pages.size(), 2u);
  EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), pages.size());
}

TEST_F(DemoScript, ReportComparesThePlayerWithTheFriend) {
  const velmora::demo::DemoPlay& play = demo_play();
  const std::size_t matches =
      play.player_matches.size() + play.friend_matches.size() + kWarzoneMatches;
  EXPECT_NE(out().find("Report of 2 players and " + std::to_string(matches) +
                       " matches written to stats/report.html and stats/matches.csv."),
            std::string::npos)
      << out();
  const std::string csv = read_file(stats_dir() / "matches.csv");
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), matches + 1)
      << "a header and one row per match";

  const std::string page = read_file(stats_dir() / "report.html");
  // The leaderboard counts each player's matches.
  for (const auto& [player, history] :
       {std::pair{kPlayer, &play.player_matches}, std::pair{kFriend, &play.friend_matches}}) {
    EXPECT_NE(page.find("<tr data-player=\"" + player + "\">"), std::string::npos) << player;
    EXPECT_NE(page.find("data-field=\"lb-matches\" data-sort=\"" + std::to_string(history->size()) +
                        "\""),
              std::string::npos)
        << player;
    // Each has multiplayer lifetime cards of their own.
    const std::size_t own =
        page.find("<div class=\"lifetime\" data-player=\"" + player + "\"><h3>" + player +
                  "</h3><div class=\"lifetime-title\"><h4 "
                  "data-field=\"lifetime-title\">Modern Warfare multiplayer</h4>"
                  "<p class=\"note\">As fetched");
    EXPECT_NE(own, std::string::npos) << player;
  }
  EXPECT_EQ(page.find("lifetime-note"), std::string::npos);
  // The matches they played together: the same match in both histories.
  const std::multiset<std::string> friend_ids = match_ids(play.friend_matches);
  std::size_t together = 0;
  for (const std::string& id : match_ids(play.player_matches)) together += friend_ids.count(id);
  ASSERT_GT(together, 0u);
  EXPECT_NE(page.find("<td>" + kPlayer + "</td><td>" + kFriend + "</td><td class=\"num\">" +
                      std::to_string(together) + "</td>"),
            std::string::npos);
}

// The demo player's insights in the view of all matches: records, streaks,
// the weeks and months, and under the chart of the matches of a session the
// warm-up that the made-up play holds (a first match played worse).
TEST_F(DemoScript, ReportTellsTheWarmUpAmongTheInsights) {
  const std::string page = read_file(stats_dir() / "report.html");
  const std::size_t view = page.find("<div class=\"view\" data-range=\"all\"");
  const std::size_t start = page.find("class=\"player\" data-player=\"" + kPlayer + "\"", view);
  ASSERT_NE(start, std::string::npos);
  const std::string section = page.substr(start, page.find("</section>", start) - start);
  for (const std::string field :
       {"record-kills", "record-kd", "record-score", "streak-wins-longest", "streak-kd-current",
        "streak-days-longest", "week-matches", "week-kd", "month-win-rate", "insight-hour",
        "insight-weekday"}) {
    EXPECT_NE(section.find("data-field=\"" + field + "\""), std::string::npos) << field;
  }
  const std::size_t sentence = section.find("data-field=\"insight-session\">");
  ASSERT_NE(sentence, std::string::npos);
  const std::string text = section.substr(sentence, section.find("</span>", sentence) - sentence);
  // "... highest in the 3rd match of a session (1.10 over 45 matches) and
  // lowest in the 1st match of a session (0.80 over 60 matches)."
  std::smatch kds;
  ASSERT_TRUE(
      std::regex_search(text, kds,
                        std::regex("highest in the [0-9a-z]+ match of a session \\(([0-9.]+) "
                                   "over [0-9]+ matches\\) and lowest in the 1st match of "
                                   "a session \\(([0-9.]+) over [0-9]+ matches\\)")))
      << text;
  // A clear difference, not one of chance.
  EXPECT_LT(std::stod(kds[2]), std::stod(kds[1]) * 0.85) << text;
}

TEST_F(DemoScript, WarzoneIsFetchedIntoAFolderOfItsOwnAndArchived) {
  EXPECT_NE(out().find("\n$ velmora-stats --title wz -p " + kPlayer + "\n"), std::string::npos)
      << out();
  const fs::path warzone = stats_dir() / "wz";
  ASSERT_EQ(file_names(warzone), (std::vector<std::string>{"match_info.json", "stats.json"}));
  for (const std::string name : {"wz/match_info.json", "wz/stats.json"}) {
    EXPECT_NE(out().find("  " + name + " "), std::string::npos) << name << " in\n" << out();
  }
  // Neither the mapping nor the clean command touch the Warzone statistics.
  EXPECT_EQ(velmora::parse_json(read_file(warzone / "stats.json")),
            velmora::parse_json(read_file(kSampleDir / "wz_stats.json")));

  const json::value history = velmora::parse_json(read_file(warzone / "match_info.json"));
  const json::array& matches = history.at("data").at("matches").as_array();
  ASSERT_EQ(matches.size(), kWarzoneMatches);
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
  // Archived as a history of its own, with each match's place, and shown in
  // the report's Warzone section.
  const velmora::tool::MatchArchive archive(stats_dir() / "history.sqlite");
  EXPECT_EQ(archive.count(kPlayer, velmora::tool::HistoryKind{"mw", "wz"}),
            static_cast<std::int64_t>(kWarzoneMatches));
  std::size_t placed = 0;
  archive.for_each_match(kPlayer, [&placed](const velmora::tool::ArchivedMatch& match) {
    if (match.mode_type == "wz" && match.placement) ++placed;
  });
  EXPECT_EQ(placed, kWarzoneMatches);
  EXPECT_NE(read_file(stats_dir() / "report.html").find("Warzone"), std::string::npos);
}

TEST_F(DemoScript, EveryArchivedMatchHasALobbyWithEachPlayersOwnFigures) {
  const velmora::tool::MatchArchive archive(stats_dir() / "history.sqlite");
  std::set<std::pair<std::string, std::string>> lobbies;
  // Match id -> the team of each of the two players in that match's lobby.
  std::map<std::string, std::set<std::string>> teams_of_shared;
  std::size_t rows = 0;
  for (const std::string& player : {kPlayer, kFriend}) {
    archive.for_each_match(player, [&](const velmora::tool::ArchivedMatch& match) {
      const velmora::tool::HistoryKind kind{match.title, match.mode_type};
      lobbies.emplace(match.mode_type, match.match_id);
      ASSERT_TRUE(archive.has_lobby(kind, match.match_id))
          << match.match_id << ": " << archive.missing_lobby(kind, match.match_id).value_or("");
      const json::value archived =
          velmora::parse_json(archive.match_json(player, match.match_id, kind).value());
      const json::value& stats = archived.at("playerStats");
      const std::string account(archived.at("player").at("uno").as_string());
      for (const velmora::tool::LobbyPlayer& row : archive.lobby_players(kind, match.match_id)) {
        if (row.account_id != account) continue;
        ++rows;
        EXPECT_EQ(row.team, archived.at("player").at("team").as_string()) << match.match_id;
        for (const velmora::tool::LobbyNumberColumn& column : velmora::tool::kLobbyNumberColumns) {
          const json::value* figure = stats.as_object().if_contains(column.key);
          EXPECT_EQ(row.*column.member,
                    figure != nullptr ? std::optional(figure->to_number<double>()) : std::nullopt)
              << match.match_id << " " << column.column;
        }
        teams_of_shared[match.match_id].insert(row.team);
      }
    });
  }
  const velmora::demo::DemoPlay& play = demo_play();
  EXPECT_EQ(rows, play.player_matches.size() + play.friend_matches.size() + kWarzoneMatches);
  EXPECT_EQ(archive.lobby_count(), static_cast<std::int64_t>(lobbies.size()));
  // Where the two played together, they are on one team.
  for (const std::string& id : match_ids(play.friend_matches)) {
    EXPECT_EQ(teams_of_shared[id].size(), 1u) << id;
  }
  // Each lobby was asked for once, whoever's history holds the match.
  const std::vector<std::string> asked = logged_targets(read_file(server_log()), "/fullMatch/");
  EXPECT_EQ(asked.size(), lobbies.size());
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
}

TEST_F(DemoScript, FeedsLoseTheirHtmlFragments) {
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

TEST(DemoScriptFailure, ServerStopsWhenACommandFails) {
  TempDir scratch;
  const fs::path demo_dir = scratch.path() / "demo";
  std::map<std::string, std::string> environment = demo_environment(demo_dir);
  environment["VELMORA_BINARY"] = "/bin/false";
  const RunResult result = velmora::testing::run_program(kSourceDir / "scripts" / "demo.sh", {},
                                                         scratch.path(), "", environment);
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.out.find("Results are in"), std::string::npos) << result.out;
  EXPECT_TRUE(process_is_gone(demo_dir / "server.pid"));
}

}  // namespace
