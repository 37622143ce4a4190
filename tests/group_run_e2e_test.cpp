// End-to-end tests of --players: a group fetched, backfilled and reported in
// one run with one login, a failing player reported and passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/archive/postgres_archive.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::read_file;
using velmora::testing::RecordedRequest;
using velmora::testing::RunResult;
using velmora::testing::TempDir;
using velmora::testing::write_file;

using velmora::testing::kLoginPath;
using velmora::testing::stats_path;
using velmora::testing::success;

// The gamer appended to this goes in as it stands, so callers pass it already escaped:
// "Kestrel%231" for Kestrel#1.
const std::string kGamerPrefix =
    velmora::testing::api_target("/crm/cod/v2/title/mw/platform/uno/gamer/");

// The dated match history of `gamer` (as in the path) before `end_ms`; 0 is the latest.
std::string history_path(const std::string& gamer, std::int64_t end_ms) {
  // The server answers exact targets, so `end_ms` must be the very number the binary asks for, in
  // milliseconds.
  return kGamerPrefix + gamer + "/matches/mp/start/0/end/" + std::to_string(end_ms) + "/details";
}

// In seconds: callers multiply by 1000 before they hand it to history_path.
std::int64_t end_of(std::int64_t id) { return velmora::testing::made_up_match_end(id); }

// GoogleTest builds a new fixture for each test, so routes, recorded requests and the archive
// start empty. Several runs within one test share them: a report sees what the backfill before it
// stored, and logins() adds up over the runs.
class GroupRunE2e : public ::testing::Test {
 protected:
  GroupRunE2e() {
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    write_file(path("cookie.txt"), "COOKIE");
    // Replaces the whole mode, so the file ends up readable and writable by its owner alone
    // whatever the umask was.
    fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  }

  // Serves the statistics and the latest `matches` matches of the player `name`#1.
  void serve_player(const std::string& name, std::int64_t first, std::int64_t last) {
    // A bare '#' would begin the URL's fragment and never reach the server, so the path needs
    // "%23"; the JSON body below keeps the plain "#1".
    const std::string gamer = name + "%231";
    server_.on(stats_path("mw", "uno", "mp", gamer),
               FakeResponse::json(success(R"({"username":")" + name + R"(#1","lifetime":{}})")));
    // Sets the latest page alone. A test that backfills has to add the older pages itself, each
    // under the end time it will be asked for.
    server_.on(history_path(gamer, 0),
               FakeResponse::json(json::serialize(
                   velmora::testing::made_up_history(first, last, name, "acct-" + name))));
  }

  // The binary works in the temporary directory, which is why tests can pass "group.txt" and find
  // the archive under stats/ there.
  RunResult run(const std::vector<std::string>& arguments) const {
    // Both origins lead to the fake server, and the certificate file makes its test authority
    // acceptable. The zero pause keeps a backfill from waiting between pages, and TZ makes times
    // independent of the machine.
    return velmora::testing::run_binary(
        arguments, dir_.path(), "",
        {{"VELMORA_API_ORIGIN", server_.origin()},
         {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
         {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
         {"VELMORA_BACKFILL_PAUSE_MS", "0"},
         {"TZ", "UTC0"}});
  }

  // Counts since the fixture was built, not since the last run, so a test with several runs has to
  // check it before starting the next.
  std::size_t logins() const {
    const std::vector<RecordedRequest> requests = server_.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [](const RecordedRequest& request) { return request.target == kLoginPath; }));
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  FakeServer server_;
  TempDir dir_;
};

TEST_F(GroupRunE2e, EachPlayerIsFetchedAndArchivedWithOneLogin) {
  serve_player("Kestrel", 1, 5);
  serve_player("Rook", 11, 13);
  // The comment line, the blank line and the comment after Rook#1 must all be dropped, leaving two
  // players.
  write_file(path("group.txt"), "# the group\nKestrel#1\n\nRook#1   # joined later\n");
  const RunResult result = run({"--players", "group.txt"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The whole output is compared: one line for each player in the order of the file, with the
  // totals counted per player.
  EXPECT_EQ(result.out,
            "Kestrel#1: Archive: 5 new Modern Warfare multiplayer matches for Kestrel#1, 5 in "
            "total.\n"
            "Rook#1: Archive: 3 new Modern Warfare multiplayer matches for Rook#1, 3 in total.\n");
  EXPECT_EQ(logins(), 1u);
  velmora::tool::MatchArchive archive(path("stats/history.sqlite"));
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Kestrel#1", "Rook#1"}));
}

TEST_F(GroupRunE2e, APlayerThatFailsIsReportedAndTheRunGoesOn) {
  serve_player("Kestrel", 1, 5);
  serve_player("Rook", 11, 13);
  // Wren's statistics are served, the history is not: the fetch fails.
  server_.on(stats_path("mw", "uno", "mp", "Wren%231"),
             FakeResponse::json(success(R"({"username":"Wren#1","lifetime":{}})")));
  // Wren stands in the middle so that Rook's line proves the run went on after the failure, not
  // merely that earlier work was kept.
  write_file(path("group.txt"), "Kestrel#1\nWren#1\nRook#1\n");
  const RunResult result = run({"--players", "group.txt"});
  // One failed player is enough for exit code 1, though the other two were archived.
  EXPECT_EQ(result.exit_code, 1);
  std::vector<std::string> lines;
  // `end` gets its value in the condition before anything reads it. Text after the last newline is
  // dropped: "a\nb\n" gives "a" and "b".
  for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(result.out.substr(start, end - start));
  }
  // Must stop the test on failure, since the checks below index three lines.
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_TRUE(lines[0].starts_with("Kestrel#1: Archive: 5 new")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Wren#1: failed: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("Rook#1: Archive: 3 new")) << lines[2];
  EXPECT_NE(result.err.find("velmora-stats: error: Wren#1: "), std::string::npos) << result.err;
  EXPECT_EQ(logins(), 1u);
}

TEST_F(GroupRunE2e, ABadPlayersFileFailsBeforeTheLogin) {
  // The first line is valid and the second is not, so a run that handled players while reading
  // would have logged in for Kestrel first.
  write_file(path("group.txt"), "Kestrel#1\nRook#1 --title bo6\n");
  const RunResult result = run({"--players", "group.txt"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "velmora-stats: error: group.txt:2: invalid title 'bo6' (choose from mw, wz, mw2, "
            "wz2, cw, vg)\n");
  EXPECT_EQ(logins(), 0u);
}

TEST_F(GroupRunE2e, AGroupBackfillsAndIsReportedFromASharedDatabase) {
  velmora::testing::PostgresCluster* cluster = velmora::testing::shared_postgres_cluster();
  // A machine without PostgreSQL skips this test instead of failing it.
  if (cluster == nullptr) GTEST_SKIP() << velmora::testing::kNoPostgres;
  // The report totals below hold only if the database starts without matches.
  const std::string uri = cluster->new_database();
  for (const char* name : {"Kestrel", "Rook", "Wren"}) {
    // All three players share the match ids 1 to 40, yet each one's matches count separately: 40
    // new for Rook although Kestrel's were stored before.
    serve_player(name, 21, 40);
    const std::string gamer = std::string(name) + "%231";
    // A backfill pages backwards by asking for what ended before the oldest match it has: after 21
    // to 40 that is the end of match 21, answered with 1 to 20.
    server_.on(history_path(gamer, end_of(21) * 1000),
               FakeResponse::json(json::serialize(
                   velmora::testing::made_up_history(1, 20, name, std::string("acct-") + name))));
    // First 1 and last 0 name no match; this empty page is what ends the backfill.
    server_.on(history_path(gamer, end_of(1) * 1000),
               FakeResponse::json(json::serialize(velmora::testing::made_up_history(1, 0, name))));
  }
  write_file(path("group.txt"), "Kestrel#1\nRook#1\nWren#1\n");
  const RunResult backfill = run({"--backfill", "--players", "group.txt", "--archive", uri});
  ASSERT_EQ(backfill.exit_code, 0) << backfill.err;
  EXPECT_EQ(std::count(backfill.out.begin(), backfill.out.end(), '\n'), 3) << backfill.out;
  EXPECT_NE(backfill.out.find("Backfill of Rook#1: 40 new"), std::string::npos) << backfill.out;
  EXPECT_EQ(logins(), 1u);

  // Nobody#1 has no matches in the database. That earns a message on stderr, while the report is
  // still written for the other two with exit code 0.
  write_file(path("two.txt"), "Kestrel#1\nWren#1\nNobody#1\n");
  const RunResult report = run({"--report", "--players", "two.txt", "--archive", uri});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  // Two players with 40 matches each; Rook's 40 are left out because the file does not name him.
  EXPECT_NE(report.out.find("Report of 2 players and 80 matches"), std::string::npos) << report.out;
  EXPECT_NE(report.err.find("holds no matches of Nobody#1"), std::string::npos) << report.err;
  // Without --players the report takes in everyone in the database: 3 times 40 is 120.
  const RunResult whole = run({"--report", "--archive", uri});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_NE(whole.out.find("Report of 3 players and 120 matches"), std::string::npos) << whole.out;
}

}  // namespace
