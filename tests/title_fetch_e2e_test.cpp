// End-to-end tests of --title and --network against a fake API: the paths each
// title and network asks, where the files go, the data sets a title does not
// offer, and the lock of the folder a fetch writes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "tests/support/terminal.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/store/directory_lock.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::kLoginPath;
using velmora::testing::map_list_path;
using velmora::testing::matches_path;
using velmora::testing::read_file;
using velmora::testing::RunResult;
using velmora::testing::season_loot_path;
using velmora::testing::stats_path;
using velmora::testing::success;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// One match of a history answer, enough for the archive to take it.
std::string one_match(const std::string& id) {
  // Carries no teamPlacement, so the archive row of such a match ends in "-".
  return R"({"matches":[{"matchID":")" + id +
         R"(","utcStartSeconds":1700000000,"utcEndSeconds":1700000600,)"
         R"("mode":"war","map":"mp_crash","result":"win",)"
         R"("playerStats":{"kills":10,"deaths":5}}]})";
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Gives each test a fake server and a scratch folder of its own. The binary runs inside that
// folder with the cookie file in place and is pointed at the server through environment variables,
// so a test serves its answers, calls run(), and then looks at the exit code, the requests the
// server recorded and the files under stats/.
class TitleFetch : public ::testing::Test {
 protected:
  TitleFetch() {
    // The identities are asked on this path too, so one answer serves both requests.
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    write_file(dir_.path() / "cookie.txt", "COOKIE");
    fs::permissions(dir_.path() / "cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
  }

  // Answers the statistics and the match history of a title and platform with
  // bodies that name them, so a file shows which answer it holds.
  void serve_title(const std::string& game, const std::string& platform, const std::string& type,
                   const std::string& history = R"({"summary":{}})") {
    server_.on(stats_path(game, platform, type),
               FakeResponse::json(success(R"({"title":")" + game + R"(","type":")" + type +
                                          R"(","platform":")" + platform + R"("})")));
    // The default history has no `matches`, so a fetch of it leaves no history.sqlite behind.
    server_.on(matches_path(game, platform, type), FakeResponse::json(success(history)));
  }

  std::map<std::string, std::string> environment() const {
    // SSL_CERT_FILE makes the client accept server certificates that the test authority has
    // signed.
    return {{"VELMORA_API_ORIGIN", server_.origin()},
            {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
            {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}};
  }

  RunResult run(const std::vector<std::string>& arguments) {
    return velmora::testing::run_binary(arguments, dir_.path(), "", environment());
  }

  // The API requests, the login and the mapping documents left out, in byte
  // order: the requests of a fetch go out together and arrive in any order.
  std::vector<std::string> api_targets() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) {
      if (!request.target.starts_with("/mappings/") && request.target != kLoginPath) {
        targets.push_back(request.target);
      }
    }
    std::sort(targets.begin(), targets.end());
    return targets;
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  // Subfolders are listed beside files, and a folder that does not exist throws, so an empty
  // result proves that the folder is there.
  std::vector<std::string> files_in(const std::string& folder) const {
    return velmora::testing::data_files(path(folder));
  }

  // Every regular file under stats/ with a hash of its content (a failure
  // then shows numbers, not the bytes of an SQLite file).
  std::map<std::string, std::size_t> tree() const {
    // Keys are paths below stats/, such as "wz/stats.json". Two trees taken in one process compare
    // equal when no file was added, removed or changed between them; the lock file does not count
    // as a change.
    std::map<std::string, std::size_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(path("stats"))) {
      if (entry.is_regular_file() && entry.path().filename() != ".lock") {
        files[fs::relative(entry.path(), path("stats")).string()] =
            std::hash<std::string>{}(read_file(entry.path()));
      }
    }
    return files;
  }

  FakeServer server_;
  TempDir dir_;
};

// The fields are separate because a title's command-line word need not be its path segment:
// --title wz asks the paths of game "mw" with type "wz".
struct TitleCase {
  const char* word;  // the value of --title
  const char* game;  // the title segment of its paths
  const char* type;  // the mode segment of its paths
};

// GoogleTest finds this overload by argument-dependent lookup and shows the word in place of the
// struct's raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.word; }

class EachTitle : public TitleFetch, public ::testing::WithParamInterface<TitleCase> {};

// With no --network the platform segment is "uno". Exact comparison of requests and files means
// that an extra request or a stray file fails the test as well as a missing one.
TEST_P(EachTitle, AsksTheTitlesPathsAndSavesInItsFolder) {
  const TitleCase& title = GetParam();
  serve_title(title.game, "uno", title.type);
  const RunResult result = run({"--title", title.word, "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(api_targets(),
            sorted((std::vector<std::string>{stats_path(title.game, "uno", title.type),
                                             matches_path(title.game, "uno", title.type)})));
  const std::string folder = std::string("stats/") + title.word;
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"match_info.json", "stats.json"}));
  // The served body has no space after the colon and the searched text has one, as the saved file
  // is laid out anew.
  EXPECT_NE(read_file(path(folder + "/stats.json")).find(std::string("\"type\": \"") + title.type),
            std::string::npos);
  // Nothing of a Modern Warfare fetch appears in stats/ itself.
  EXPECT_EQ(files_in("stats"), std::vector<std::string>{title.word});
}

// "mw" is absent because its files go to stats/ itself, which the next test covers. mw2 and wz2
// share a game segment and differ only in type, so their folders are named by the word.
INSTANTIATE_TEST_SUITE_P(Titles, EachTitle,
                         ::testing::Values(TitleCase{"wz", "mw", "wz"},
                                           TitleCase{"mw2", "mw2", "mp"},
                                           TitleCase{"wz2", "mw2", "wz2"},
                                           TitleCase{"cw", "cw", "mp"},
                                           TitleCase{"vg", "vg", "mp"}));

// Four ways of asking for the same thing, the last with shortened option names, must all write
// directly into stats/.
TEST_F(TitleFetch, DefaultTitleAndNetworkKeepTodaysPathsAndFiles) {
  serve_title("mw", "uno", "mp");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-p", "Name#1"},
                                             {"--title", "mw", "-p", "Name#1"},
                                             {"--network", "activision", "-p", "Name#1"},
                                             {"--ti=mw", "--net=activision", "-p", "Name#1"}}) {
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(files_in("stats"), (std::vector<std::string>{"match_info.json", "stats.json"}));
  }
  for (const std::string& target : api_targets()) {
    EXPECT_TRUE(target == stats_path("mw", "uno", "mp") ||
                target == matches_path("mw", "uno", "mp"))
        << target;
  }
  // Four runs with two requests each: 4 * 2 = 8. No run relies on an earlier one's files.
  EXPECT_EQ(api_targets().size(), 8u);
}

// The two platform segments are separate because the default network uses "uno" for the player
// paths and "acti" for the map list; in the cases below they are equal.
struct NetworkCase {
  const char* word;      // the value of --network
  const char* resolved;  // the platform segment of the player paths
  const char* own;       // the platform segment of the map list path
};

void PrintTo(const NetworkCase& c, std::ostream* out) { *out << c.word; }

class EachNetwork : public TitleFetch, public ::testing::WithParamInterface<NetworkCase> {};

// Two runs fill one folder: the first fetches statistics and history, the second only the season
// loot and the map list. Four expected requests in total show that the second run does not ask for
// the first pair again.
TEST_P(EachNetwork, SendsItsPlatformSegmentAndSavesInItsFolder) {
  const NetworkCase& network = GetParam();
  serve_title("mw", network.resolved, "mp");
  const std::string loot = season_loot_path("mw", network.resolved);
  const std::string map_list = map_list_path("mw", network.own);
  server_.on(loot, FakeResponse::json(success("{}")));
  server_.on(map_list, FakeResponse::json(success("{}")));
  ASSERT_EQ(run({"--network", network.word, "-p", "Name#1"}).exit_code, 0);
  const RunResult sets = run({"--network", network.word, "-sl", "-m", "-p", "Name#1"});
  ASSERT_EQ(sets.exit_code, 0) << sets.err;
  EXPECT_EQ(api_targets(), sorted((std::vector<std::string>{
                               stats_path("mw", network.resolved, "mp"),
                               matches_path("mw", network.resolved, "mp"), loot, map_list})));
  const std::string folder = std::string("stats/mw-") + network.word;
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"map_list.json", "match_info.json",
                                                        "season_loot.json", "stats.json"}));
  EXPECT_EQ(files_in("stats"), std::vector<std::string>{std::string("mw-") + network.word});
}

INSTANTIATE_TEST_SUITE_P(Networks, EachNetwork,
                         ::testing::Values(NetworkCase{"battle", "battle", "battle"},
                                           NetworkCase{"psn", "psn", "psn"},
                                           NetworkCase{"xbl", "xbl", "xbl"}));

// The folder name puts the title first whatever the order of the options: "wz-psn".
TEST_F(TitleFetch, TitleAndNetworkTogetherShareOneFolder) {
  serve_title("mw", "psn", "wz");
  const RunResult result = run({"--network", "psn", "--title", "wz", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(api_targets(), sorted((std::vector<std::string>{stats_path("mw", "psn", "wz"),
                                                            matches_path("mw", "psn", "wz")})));
  EXPECT_EQ(files_in("stats/wz-psn"), (std::vector<std::string>{"match_info.json", "stats.json"}));
}

// One Warzone match: the team's place and the numbers a Warzone player looks at.
std::string warzone_match(const std::string& id, int end_seconds = 1700000600) {
  // The match lasts 1500 seconds, so the default end 1700000600 gives the start 1699999100. The
  // placement 2 is what archived() shows at the end of a row.
  return R"({"matches":[{"matchID":")" + id + R"(","utcStartSeconds":)" +
         std::to_string(end_seconds - 1500) + R"(,"utcEndSeconds":)" + std::to_string(end_seconds) +
         R"(,"mode":"br_brquads","map":"mp_don4","player":{"uno":"77"},)"
         R"("playerStats":{"kills":4,"deaths":1,"teamPlacement":2,"damageDone":1450}}]})";
}

// The archived matches of every player: id, title, mode type and placement.
std::vector<std::string> archived(const fs::path& file) {
  // A row reads "Name#1 202 mw/wz 2", with "-" for a match without placement. The rows keep the
  // order of for_each_match, so expected lists must follow it.
  std::vector<std::string> rows;
  velmora::tool::MatchArchive::open_for_reading(file).for_each_match(
      [&](const velmora::tool::ArchivedMatch& match) {
        rows.push_back(match.player + " " + match.match_id + " " + match.title + "/" +
                       match.mode_type + " " +
                       (match.placement ? std::to_string(static_cast<int>(*match.placement))
                                        : std::string("-")));
      });
  return rows;
}

// Fetches Modern Warfare, then Warzone, and compares hashes of the files before and after. Once
// the two new Warzone files and the shared archive are taken out, the trees must be equal, which
// shows that the second fetch neither changed nor removed the first one's JSON files.
TEST_F(TitleFetch, WarzoneFetchLeavesTheModernWarfareFilesAloneAndArchivesItsOwnHistory) {
  serve_title("mw", "uno", "mp", one_match("101"));
  serve_title("mw", "uno", "wz", warzone_match("202"));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  std::map<std::string, std::size_t> before = tree();
  ASSERT_TRUE(before.contains("stats.json"));
  ASSERT_TRUE(before.contains("history.sqlite"));

  const RunResult result = run({"--title", "wz", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(read_file(path("stats/wz/match_info.json")).find("\"matchID\": \"202\""),
            std::string::npos);
  EXPECT_NE(read_file(path("stats/wz/stats.json")).find("\"type\": \"wz\""), std::string::npos);
  std::map<std::string, std::size_t> after = tree();
  after.erase("wz/match_info.json");
  after.erase("wz/stats.json");
  // The one archive of every title takes the Warzone match beside the other.
  after.erase("history.sqlite");
  before.erase("history.sqlite");
  EXPECT_EQ(after, before);
  EXPECT_EQ(archived(path("stats/history.sqlite")),
            (std::vector<std::string>{"Name#1 202 mw/wz 2", "Name#1 101 mw/mp -"}));
}

// Both histories use match ID 101, so the archive must tell matches apart by mode type as well as
// by player and ID, or one would replace the other. The same goes for the lifetime snapshots, of
// which one per mode type must remain.
TEST_F(TitleFetch, WarzoneMatchesWithTheMultiplayerIdsAndBothLifetimesAreKept) {
  serve_title("mw", "uno", "mp", one_match("101"));
  serve_title("mw", "uno", "wz", warzone_match("101"));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  const RunResult result = run({"--title", "wz", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(archived(path("stats/history.sqlite")),
            (std::vector<std::string>{"Name#1 101 mw/mp -", "Name#1 101 mw/wz 2"}));
  std::vector<std::string> kinds;
  for (const auto& snapshot :
       velmora::tool::MatchArchive::open_for_reading(path("stats/history.sqlite"))
           .snapshots("Name#1")) {
    kinds.push_back(snapshot.title + "/" + snapshot.mode_type);
  }
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"mw/mp", "mw/wz"}));
}

// The walk goes backwards by end time in milliseconds. Match 202 ends at 1700000600 s, so the
// first request has end 1700000600000; its answer holds match 201, ending at 1700000000 s, so the
// next has end 1700000000000. The empty list there ends the walk.
TEST_F(TitleFetch, BackfillOfWarzoneWalksTheWarzoneHistory) {
  serve_title("mw", "uno", "wz", warzone_match("202", 1700000600));
  ASSERT_EQ(run({"--title", "wz", "-p", "Name#1"}).exit_code, 0);
  // "%23" is the '#' of the player name, which would otherwise start a URL fragment.
  const std::string older = api_target(
      "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/wz/start/0/end/1700000600000/"
      "details");
  server_.on(older, FakeResponse::json(success(warzone_match("201", 1700000000))));
  server_.on(api_target("/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/wz/start/0/"
                        "end/1700000000000/details"),
             FakeResponse::json(success(R"({"matches":[]})")));
  const RunResult result = run({"--backfill", "--title", "wz", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Match 202 was archived by the plain fetch, so one match is new and two are stored.
  EXPECT_TRUE(result.out.starts_with("Backfill of Name#1: 1 new Warzone match, 2 archived"))
      << result.out;
  EXPECT_EQ(archived(path("stats/history.sqlite")),
            (std::vector<std::string>{"Name#1 202 mw/wz 2", "Name#1 201 mw/wz 2"}));
}

TEST_F(TitleFetch, TheArchiveLineNamesTheTitleItCounts) {
  serve_title("mw", "uno", "wz", warzone_match("202"));
  const RunResult result = velmora::testing::run_binary_on_terminal(
      {"--title", "wz", "-p", "Name#1"}, dir_.path(), "", environment());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Archive: 1 new Warzone match for Name#1, 1 in total.\n"),
            std::string::npos)
      << result.err;
}

// Nothing beyond the fixture's answers is served, because no API request may go out. Skipping is
// not a failure: the exit code stays 0 and the notes go to standard error.
TEST_F(TitleFetch, DataSetsTheTitleDoesNotOfferAreSkippedWithANote) {
  const RunResult result = run({"--title", "wz", "-sl", "-m", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Warzone offers no season loot; stats/wz/season_loot.json is skipped\n"
            "Warzone offers no map list; stats/wz/map_list.json is skipped\n");
  EXPECT_TRUE(api_targets().empty());
  EXPECT_TRUE(files_in("stats/wz").empty());
}

TEST_F(TitleFetch, AllStatsOfWarzone2SavesWhatTheTitleOffers) {
  serve_title("mw2", "uno", "wz2");
  const std::string identities = kLoginPath;  // the login and the identities ask one path
  const RunResult result = run({"-a", "--title", "wz2", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The note on the missing userInfo.json, then one per skipped data set.
  const std::string notes =
      "Warzone 2 offers no season loot; stats/wz2/season_loot.json is "
      "skipped\nWarzone 2 offers no map list; stats/wz2/map_list.json is "
      "skipped\n";
  // Guards the subtraction below: with a shorter text the unsigned result would wrap round and
  // substr would throw.
  ASSERT_GE(result.err.size(), notes.size());
  // Only the end is compared word for word; the count of three lines below accounts for the
  // userInfo.json note in front.
  EXPECT_EQ(result.err.substr(result.err.size() - notes.size()), notes) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
  EXPECT_EQ(files_in("stats/wz2"),
            (std::vector<std::string>{"identities.json", "match_info.json", "stats.json"}));
  EXPECT_EQ(api_targets(), sorted((std::vector<std::string>{stats_path("mw2", "uno", "wz2"),
                                                            matches_path("mw2", "uno", "wz2")})));
  // api_targets() leaves out this path, so the identities request shows only in this count: one
  // for the login, one for the identities.
  EXPECT_EQ(server_.count(identities), 2u);
}

// The default network appears under two platform segments here, "uno" for the loot and "acti" for
// the map list. An empty standard error shows that no data set was skipped with a note.
TEST_F(TitleFetch, ColdWarOffersSeasonLootAndTheMapList) {
  const std::string loot = season_loot_path("cw", "uno");
  const std::string maps = map_list_path("cw", "acti");
  server_.on(loot, FakeResponse::json(success(R"({"tiers":[]})")));
  server_.on(maps, FakeResponse::json(success(R"({"maps":[]})")));
  const RunResult result = run({"--title", "cw", "-sl", "-m", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(api_targets(), sorted((std::vector<std::string>{loot, maps})));
  EXPECT_EQ(files_in("stats/cw"), (std::vector<std::string>{"map_list.json", "season_loot.json"}));
}

// One of two data sets answers with an error status. Its answer is still saved and the other one
// too, yet the run ends with exit code 1.
TEST_F(TitleFetch, ErrorAnswersOfAnotherTitleAreSavedInItsFolderAndFailTheRun) {
  server_.on(stats_path("cw", "uno", "mp"),
             FakeResponse::json(R"({"status":"error","data":{"message":"not permitted"}})"));
  server_.on(matches_path("cw", "uno", "mp"), FakeResponse::json(success("{}")));
  const RunResult result = run({"--title", "cw", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("stats/cw/stats.json: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("1 data set came back as an error"), std::string::npos) << result.err;
  EXPECT_EQ(files_in("stats/cw"), (std::vector<std::string>{"match_info.json", "stats.json"}));
}

// The test process holds the folder's lock for the whole run of the binary, playing the first run.
// The empty request list shows that the lock is taken before the login.
TEST_F(TitleFetch, ASecondRunInTheSameFolderWaitsThenFails) {
  serve_title("mw", "uno", "wz");
  fs::create_directories(path("stats/wz"));
  const velmora::tool::DirectoryLock first_run(path("stats/wz"));
  const RunResult result = run({"--title", "wz", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("another velmora-stats run is working in stats/wz"), std::string::npos)
      << result.err;
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(files_in("stats/wz").empty());
}

// Locks stats/ while the fetch works in stats/wz. The served history holds no match, so the run
// has nothing to add to the archive in stats/.
TEST_F(TitleFetch, AFetchOfAnotherTitleDoesNotWaitForARunInStats) {
  serve_title("mw", "uno", "wz");
  fs::create_directories(path("stats"));
  const velmora::tool::DirectoryLock cleaning(path("stats"));
  const RunResult result = run({"--title", "wz", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(files_in("stats/wz"), (std::vector<std::string>{"match_info.json", "stats.json"}));
}

// A plain file named stats keeps the folder stats/wz from being created. The run must leave the
// file as it is and stop before sending any request, the login included.
TEST_F(TitleFetch, AFileInPlaceOfTheStatsDirectoryFailsBeforeTheLogin) {
  write_file(path("stats"), "not a directory");
  const RunResult result = run({"--title", "wz", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("cannot create stats/wz"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(path("stats")), "not a directory");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
