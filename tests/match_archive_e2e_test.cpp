// End-to-end tests of the match archive: the fetch's automatic merge, the
// upgrade from an earlier match_info.json, and --backfill, against a fake API.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/made_up_warzone.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sql_value.hpp"
#include "tests/support/terminal.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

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
using velmora::tool::MatchArchive;

using velmora::testing::kLoginPath;
using velmora::testing::kMapsPath;
using velmora::testing::kStatsPath;
using velmora::testing::season_loot_path;
using velmora::testing::stats_path;
using velmora::testing::success;

// What the match history targets of a Modern Warfare multiplayer player start with.
const std::string kGamerPrefix =
    velmora::testing::api_target("/crm/cod/v2/title/mw/platform/uno/gamer/");

// The end of match `id` in epoch seconds. The request paths take milliseconds, hence the `* 1000`
// wherever it goes into one. Ends rise by an hour per id, so a higher id is a newer match.
std::int64_t end_of(std::int64_t id) { return velmora::testing::made_up_match_end(id); }

// The dated match history of a player (encoded as in the path) before `end_ms`; 0 is the latest.
std::string history_path(std::int64_t end_ms, const std::string& gamer = "Name%231") {
  // The start stays 0, which leaves the range open towards the past; gap requests, which set both
  // bounds, come from history_between().
  return kGamerPrefix + gamer + "/matches/mp/start/0/end/" + std::to_string(end_ms) + "/details";
}

// A success answer with the matches of ids last down to first, one hour apart,
// of the player "Name"; with `rendered_times` their times are texts, as the
// clean commands leave them.
std::string history(std::int64_t first, std::int64_t last, bool rendered_times = false) {
  // With `last` below `first`, as in history(1, 0), the answer is a success with no matches. The
  // tests use that as the page after the oldest match.
  json::value history = velmora::testing::made_up_history(first, last, "Name");
  if (rendered_times) {
    // Only the types of the two time fields matter here: a text where a number belongs is what
    // marks a file as cleaned.
    for (json::value& match : history.at("data").at("matches").as_array()) {
      match.as_object()["utcStartSeconds"] = "GMT: Sunday";
      match.as_object()["utcEndSeconds"] = "GMT: Sunday";
    }
  }
  return json::serialize(history);
}

// Runs `sql` on the archive with SQLite itself, as another program would.
void execute_sql(const fs::path& file, const std::string& sql) {
  // ASSERT_EQ needs a function returning void, and it leaves only this helper: a test that calls
  // it runs on after a failed open.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error != nullptr ? error : "");
  // SQLite allocates the message, so it has to be freed with SQLite's own function; on success the
  // pointer is still null and the call does nothing.
  sqlite3_free(error);
  sqlite3_close(db);
}

// A statistics answer with an empty lifetime. The tests vary the username because the tool takes
// the spelling of a player's name from it.
std::string stats_naming(const std::string& username) {
  return success(R"({"username":")" + username + R"(","lifetime":{}})");
}

// Runs the real binary against a fake server, in a directory of its own. googletest builds a new
// fixture for every test, so neither requests nor archives carry over. The constructor registers
// what every run needs; a test adds its match histories, and registering a path again replaces its
// answer, which is how time passes between two runs.
class MatchArchiveE2e : public ::testing::Test {
 protected:
  MatchArchiveE2e() {
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    server_.on(kStatsPath, FakeResponse::json(stats_naming("Name#1")));
    // The other data sets of -a; an error answer would fail the run.
    for (const char* gamer : {"Name%231", "Other%231"}) {
      server_.on(season_loot_path("mw", "uno", gamer), FakeResponse::json(success("{}")));
    }
    server_.on(kMapsPath, FakeResponse::json(success("{}")));
    write_file(path("cookie.txt"), "COOKIE");
    // The default option of fs::permissions replaces the whole mode, so this leaves 0600 with no
    // rights for group or others, whatever the umask was.
    fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  }

  // Sends every request to the fake server and has the binary trust the test authority's
  // certificate. The pause of 0 keeps backfills of many pages quick, and the fixed time zone makes
  // printed dates such as 2020-09-13 the same on every machine.
  std::map<std::string, std::string> environment() const {
    return {{"VELMORA_API_ORIGIN", server_.origin()},
            {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
            {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
            {"VELMORA_BACKFILL_PAUSE_MS", "0"},
            {"TZ", "UTC0"}};
  }

  // The binary's working directory is the test's own, so the relative paths in its messages, such
  // as stats/history.sqlite, name files under dir_.
  RunResult run(const std::vector<std::string>& arguments) const {
    return velmora::testing::run_binary(arguments, dir_.path(), "", environment());
  }

  // The targets in the order they arrived, without the login, mapping and statistics requests. The
  // server goes on recording over several runs, so a test that looks at one run has to cut off the
  // earlier entries itself.
  std::vector<std::string> history_requests() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server_.requests()) {
      if (request.target.find("/matches/") != std::string::npos) targets.push_back(request.target);
    }
    return targets;
  }

  // The match-history requests of a fetch of "Name#1" whose latest page is `latest`.
  std::size_t history_requests_of_fetch(const std::string& latest) {
    // The recorded requests add up over the whole test, so the count of this one fetch is the
    // difference between before and after.
    const std::size_t before = history_requests().size();
    server_.on(history_path(0), FakeResponse::json(latest));
    // EXPECT rather than ASSERT, because googletest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(run({"-p", "Name#1"}).exit_code, 0);
    return history_requests().size() - before;
  }

  // Every file of a test lies below its own temporary directory; `name` may contain
  // subdirectories.
  fs::path path(const std::string& name) const { return dir_.path() / name; }
  fs::path archive_file() const { return path("stats/history.sqlite"); }

  // A backfill of three pages that Ctrl-C stops while the third is in flight.
  RunResult interrupted_backfill() {
    // The shell writes its process id here before it turns into the binary, and the handler of the
    // third page reads it to know whom to signal.
    const fs::path pid_file = path("backfill.pid");
    server_.on(history_path(0), FakeResponse::json(history(41, 60)));
    server_.on(history_path(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
    // The handler signals first and answers two seconds later, so the binary is still waiting for
    // page three when Ctrl-C arrives. By then pages 41 to 60 and 21 to 40 have been handled, which
    // makes 40 matches. `pid_file` is captured by value because the server keeps the handler after
    // this function has returned.
    server_.on(history_path(end_of(21) * 1000), [pid_file](const RecordedRequest&) {
      ::kill(std::stoi(read_file(pid_file)), SIGINT);
      FakeResponse late = FakeResponse::json(history(1, 20));
      late.head_delay = std::chrono::milliseconds(2000);
      return late;
    });
    // `exec` replaces the shell without changing the process id, so the id in the file is the
    // binary's. With `sh -c`, the first argument after the script becomes `$0`, which passes the
    // binary's path without quoting it into the script.
    return velmora::testing::run_program(
        "/bin/sh",
        {"-c", "echo $$ > backfill.pid && exec \"$0\" --backfill -p Name#1",
         velmora::testing::binary_path().string()},
        dir_.path(), "", environment());
  }

  // Opens the archive directly, past the command line, and returns the ids in the order the
  // archive visits them, newest first. `player` is the key the archive files the matches under.
  std::vector<std::string> archived_ids(const std::string& player) const {
    MatchArchive archive(archive_file());
    std::vector<std::string> ids;
    archive.for_each_match(
        player, [&](const velmora::tool::ArchivedMatch& match) { ids.push_back(match.match_id); });
    return ids;
  }

  FakeServer server_;
  TempDir dir_;
};

// The two answers share ids 11 to 20, so 20 + 20 matches must become 30 rows. The second run adds
// -a to show that the other data sets do not disturb the merge.
TEST_F(MatchArchiveE2e, TwoFetchesWithOverlappingHistoriesArchiveTheirUnionOnce) {
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Standard output and error are a pipe here, where a successful fetch prints nothing; on a
  // terminal it ends with a line about the archive.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  server_.on(history_path(0), FakeResponse::json(history(11, 30)));
  result = run({"-a", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Only the note that the account data sets are skipped without userInfo.json.
  EXPECT_TRUE(result.err.starts_with("no ")) << result.err;
  EXPECT_NE(result.err.find("userInfo.json: the account data sets are skipped"), std::string::npos)
      << result.err;
  // One line break means one line: the note is the sole message, without a warning about the merge
  // after it.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

  MatchArchive archive(archive_file());
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Name#1"});
  EXPECT_EQ(archive.count(), 30);
  const std::vector<std::string> ids = archived_ids("Name#1");
  // Newest first goes by time and not by the id's text, by which "9" would come before "30".
  EXPECT_EQ(ids.front(), "30");
  EXPECT_EQ(ids.back(), "1");
  // The JSON files are as before: the last answer only.
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"30\""),
            std::string::npos);
  // Match 10 was in the first answer alone, so finding it here would mean that the file had been
  // merged like the archive.
  EXPECT_EQ(read_file(path("stats/match_info.json")).find("\"matchID\": \"10\""),
            std::string::npos);
}

// Three spellings meet: the fetch is typed "name#1", the statistics say "Name#1" and the backfill
// is typed "NAME#1". All of them must end at one key.
TEST_F(MatchArchiveE2e, ThePlayersOwnSpellingKeysTheHistory) {
  // Typed in small letters; the statistics answer spells the name.
  const std::string lower_stats = stats_path("mw", "uno", "mp", "name%231");
  // Registered under the typed spelling, since the first run knows no other when it asks for the
  // statistics.
  server_.on(lower_stats, FakeResponse::json(stats_naming("Name#1")));
  server_.on(history_path(0, "name%231"), FakeResponse::json(history(21, 40)));
  ASSERT_EQ(run({"-p", "name#1"}).exit_code, 0);
  // A backfill typed in capitals has no statistics answer: it asks with the
  // API's spelling, which the archive kept.
  server_.on(history_path(0), FakeResponse::json(history(21, 40)));
  // Each page is asked for with the end of the oldest match so far. The newest page ends at match
  // 21, so the next request carries the end of 21 and brings 1 to 20.
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "NAME#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The newest page, 21 to 40, is already archived by the fetch, so only the 20 older matches
  // count as new.
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 40 archived, the "
            "oldest from 2020-09-13.\n");
  MatchArchive archive(archive_file());
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Name#1"});
  EXPECT_EQ(archive.count("Name#1"), 40);
}

// The walk is 41 to 60, 21 to 40, 1 to 20 and then an empty page. Three pages of 20 give the 60
// matches of the summary line.
TEST_F(MatchArchiveE2e, BackfillWalksBackPageByPageAndStopsOnAnEmptyPage) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 60 new Modern Warfare multiplayer matches, 60 archived, the "
            "oldest from 2020-09-13.\n");
  // The exact list shows two things: each request starts where the page before it ended, and the
  // empty fourth page is what ends the walk.
  EXPECT_EQ(
      history_requests(),
      (std::vector<std::string>{history_path(0), history_path(end_of(41) * 1000),
                                history_path(end_of(21) * 1000), history_path(end_of(1) * 1000)}));
  EXPECT_EQ(archived_ids("Name#1").size(), 60u);
  // A backfill writes no JSON file.
  EXPECT_FALSE(fs::exists(path("stats/match_info.json")));

  // Run again, it starts from the oldest archived match and finds nothing new.
  const RunResult again = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out,
            "Backfill of Name#1: 0 new Modern Warfare multiplayer matches, 60 archived, the oldest "
            "from 2020-09-13.\n");
  // The request for matches older than match 1 comes last again. It is the only way to learn that
  // the API has nothing older.
  EXPECT_EQ(history_requests().back(), history_path(end_of(1) * 1000));
}

// The limit is taken from the archive's own constant, so the test follows when it changes. With a
// limit of 100, page one is ids 102 to 121 and page two is ids 1 to 101, one match too many.
TEST_F(MatchArchiveE2e, BackfillRefusesAPageOfMoreMatchesThanThePagesOfTheApi) {
  const auto most = static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge);
  server_.on(history_path(0), FakeResponse::json(history(most + 2, most + 21)));
  server_.on(history_path(end_of(most + 2) * 1000), FakeResponse::json(history(1, most + 1)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: backfill stopped at page 2: the API answered with " +
                std::to_string(most + 1) + " matches, more than a page of match history holds (" +
                std::to_string(most) + " at most); the 1 page before it stay archived\n");
  // The page is refused as a whole and not cut down to the limit: of its 101 matches none is kept,
  // while the 20 of page one stay.
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
}

// The same limit as for a backfill, but in a fetch: the run fails with exit code 1, yet the user
// still finds the complete answer in match_info.json.
TEST_F(MatchArchiveE2e, AHistoryOfMoreMatchesThanAPageIsSavedButNotArchived) {
  const auto most = static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge);
  server_.on(history_path(0), FakeResponse::json(history(1, most + 1)));
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: match archive stats/history.sqlite: the answer "
            "holds " +
                std::to_string(most + 1) + " matches, more than the " + std::to_string(most) +
                " a page of match history can hold; none of them is archived\n");
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"1\""), std::string::npos);
  // Nothing at all is archived, since a part of an oversized answer would look like a complete
  // history.
  EXPECT_TRUE(archived_ids("Name#1").empty());
}

TEST_F(MatchArchiveE2e, AMatchOfAnOddTimeLeavesLaterReportsWorking) {
  // The API's answers pass through the library's local-time labels, which
  // refuse such times; a match_info.json of an earlier run, taken over when
  // the archive is made, does not. The backfill's pages bring nothing more.
  server_.on(history_path(0), FakeResponse::json(history(1, 0)));
  // After the takeover the oldest archived match is 1, so this is the request that follows the
  // newest page.
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  for (const char* start :
       {"100000000000000000", "9223372036854775807", "1e300", "NaN", "Infinity", "-5"}) {
    // A match_info.json is taken over only when the archive is made, so each round needs a new
    // archive. SQLite's -wal and -shm files go with it, as they belong to the database just
    // removed.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(archive_file().string() + suffix);
    // The first two starts fit a 64-bit integer as seconds but not as milliseconds: 10^17 * 1000
    // is 10^20, and the largest value is about 9.2 * 10^18. 1e300 does not fit at all, NaN and
    // Infinity are no numbers JSON knows, and -5 lies before 1970.
    std::string text = history(1, 20);
    // The newest match gets the odd start.
    const std::string newest = "\"utcStartSeconds\":" + std::to_string(end_of(20) - 600);
    // Without a hit the replace below would get npos as its position and throw, ending the test
    // with a less useful message.
    ASSERT_NE(text.find(newest), std::string::npos);
    text.replace(text.find(newest), newest.size(), std::string("\"utcStartSeconds\":") + start);
    write_file(path("stats/match_info.json"), text);
    const RunResult backfill = run({"--backfill", "-p", "Name#1"});
    ASSERT_EQ(backfill.exit_code, 0) << start << ": " << backfill.err;
    // The match with the odd start is left out and the other 19 are taken over; one bad match does
    // not cost the rest of the file.
    EXPECT_EQ(archived_ids("Name#1").size(), 19u) << start;
    // The report reads every archived time, so a bad one that slipped in would show here as an
    // error or a message.
    const RunResult report = run({"--report", "-p", "Name#1"});
    EXPECT_EQ(report.exit_code, 0) << start << ": " << report.err;
    EXPECT_EQ(report.err, "") << start;
  }
}

// The next request always takes the end of the oldest match so far. If a page brings nothing
// older, that end stays the same and the same request would repeat without end, so the backfill
// has to stop.
TEST_F(MatchArchiveE2e, BackfillStopsWhenAPageBringsNothingOlder) {
  // An API that ignores the end time: the second page repeats the first.
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 20)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 20 archived, the "
            "oldest from 2020-09-13.\n");
  // The newest page and its repetition, after which no third request goes out.
  EXPECT_EQ(history_requests().size(), 2u);
}

// The API reports this error in the body of an otherwise normal answer, so the tool has to look at
// the status field of each page and cannot rely on HTTP.
TEST_F(MatchArchiveE2e, ErrorRecordMidBackfillKeepsTheEarlierPagesAndFails) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000),
             FakeResponse::json(R"({"status":"error","data":{"message":"Too many requests"}})"));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: backfill stopped at page 3: the API answered with an error "
            "(Too many requests); the 2 pages before it stay archived\n");
  // Each page is committed before the next one is asked for, so a failure on page three leaves
  // pages one and two, 20 matches each.
  EXPECT_EQ(archived_ids("Name#1").size(), 40u);

  // The next backfill continues from the oldest archived match.
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult again = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Only the page that failed before is new. The total of 60 shows that nothing from the first run
  // was lost or stored twice.
  EXPECT_EQ(again.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 60 archived, the "
            "oldest from 2020-09-13.\n");
  // The newest page again, then on from the oldest archived match.
  EXPECT_EQ(history_requests().size(), 3u + 3u);
}

// The server gives this page status 503 every time, so the run has to fail however often it asks.
// The message names the HTTP reason phrase, as the body holds no error text.
TEST_F(MatchArchiveE2e, HttpErrorMidBackfillIsNamed) {
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000),
             FakeResponse::json("{}").with_status(503, "Service Unavailable"));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("(Service Unavailable); the 1 page before it stay archived"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
}

// Like a failed page, an interrupted one costs nothing that came before it. The exit code follows
// the shell's convention of 128 plus the signal number, which is 130 for SIGINT.
TEST_F(MatchArchiveE2e, InterruptedBackfillKeepsTheCommittedPages) {
  const RunResult result = interrupted_backfill();
  EXPECT_EQ(result.exit_code, 128 + SIGINT) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(archived_ids("Name#1").size(), 40u);
  MatchArchive archive(archive_file());
  // Match 21 is the oldest one kept, and its end is where the next backfill goes on.
  EXPECT_EQ(archive.oldest_end_ms("Name#1"), end_of(21) * 1000);
}

// "1s" starts with a digit, so a parser that stops at the first other character would take it for
// 1. The whole text has to be a number.
TEST_F(MatchArchiveE2e, BackfillRejectsABadPauseSetting) {
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  std::map<std::string, std::string> env = environment();
  env["VELMORA_BACKFILL_PAUSE_MS"] = "1s";
  const RunResult result =
      velmora::testing::run_binary({"--backfill", "-p", "Name#1"}, dir_.path(), "", env);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "velmora-stats: error: VELMORA_BACKFILL_PAUSE_MS must be a whole number of "
            "milliseconds, not '1s'\n");
  // The setting is checked before anything goes over the network, even the login.
  EXPECT_TRUE(server_.requests().empty());
}

// The file holds 101 to 120 and the fetch brings 111 to 130, together 30 matches. Ids 101 to 110
// exist only in the old file, so its matches have to be read before the fetch writes the new
// answer over it.
TEST_F(MatchArchiveE2e, FirstArchiveTakesOverARawMatchInfo) {
  write_file(path("stats/match_info.json"), history(101, 120));
  server_.on(history_path(0), FakeResponse::json(history(111, 130)));
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(archived_ids("Name#1").size(), 30u);

  // Only the first time: a later match_info.json is the fetch's own.
  write_file(path("stats/match_info.json"), history(201, 220));
  server_.on(history_path(0), FakeResponse::json(history(131, 131)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // One more than before, match 131. Had the planted file been taken over again, its 20 matches
  // would make it 51.
  EXPECT_EQ(archived_ids("Name#1").size(), 31u);
}

// The takeover comes before the counting: matches 21 to 40 are in the archive from the file, so
// the newest page brings nothing new and the summary names just the 20 older ones.
TEST_F(MatchArchiveE2e, FirstBackfillTakesOverARawMatchInfoToo) {
  write_file(path("stats/match_info.json"), history(21, 40));
  server_.on(history_path(0), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 40 archived, the "
            "oldest from 2020-09-13.\n");
}

// An end that is no time, as earlier versions could archive it.
struct OddEnd {
  // Shown in the test's messages, so it may be any text.
  const char* name;
  // SQL text rather than a number, because it is pasted into the INSERT statement as it stands.
  const char* seconds;
};

// googletest finds this function by the type of its argument and prints the case's name with it,
// in place of the bytes of the struct.
void PrintTo(const OddEnd& c, std::ostream* out) { *out << c.name; }

// Takes the server and the directory from the fixture and adds the case as a parameter.
class MatchArchiveE2eOddEnd : public MatchArchiveE2e,
                              public ::testing::WithParamInterface<OddEnd> {};

TEST_P(MatchArchiveE2eOddEnd, BackfillPassesOverIt) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(history(1, 0)));
  ASSERT_EQ(run({"--backfill", "-p", "Name#1"}).exit_code, 0);
  // The row goes in through SQLite itself, so none of the archive's own checks can turn it away.
  // Both times get the odd value, which makes it the smallest end in the table.
  execute_sql(archive_file(),
              std::string("INSERT INTO matches (player, match_id, start_seconds, end_seconds,"
                          " match_json) VALUES ('Name#1', 'odd', ") +
                  GetParam().seconds + ", " + GetParam().seconds + ", '{}')");
  // The first backfill got an empty page here; now the server has older matches, so a walk from
  // the true oldest match finds 20.
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 0)));
  const std::size_t before = history_requests().size();
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // 41 is the 40 real matches and the odd row. The date is that of match 21, 20 hours after match
  // 1 and so on the next day; had the odd row counted as the oldest, a date far from 2020 would
  // stand here.
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 41 archived, the "
            "oldest from 2020-09-14.\n");
  const std::vector<std::string> requests = history_requests();
  // The second request must carry the end of match 41. Taken from the odd row, an end of 0 would
  // ask for the latest page once more, since 0 stands for the latest in these paths.
  EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                     requests.end()),
            (std::vector<std::string>{history_path(0), history_path(end_of(41) * 1000),
                                      history_path(end_of(21) * 1000)}));
}

// The last value is the smallest 64-bit integer, which cannot be multiplied by 1000 to get
// milliseconds.
INSTANTIATE_TEST_SUITE_P(Cases, MatchArchiveE2eOddEnd,
                         ::testing::Values(OddEnd{"zero", "0"}, OddEnd{"before 1970", "-3600"},
                                           OddEnd{"NaN cast to the lowest integer",
                                                  "-9223372036854775808"}));

struct SkippedMatchInfo {
  const char* name;
  // A std::string, because some cases build their content with history() when the program starts.
  std::string content;
  // Compared as the beginning of standard error, so a case can leave out a part that varies, such
  // as the parser's reason.
  const char* note;  // on standard error; empty for none
};

void PrintTo(const SkippedMatchInfo& c, std::ostream* out) { *out << c.name; }

// The same pairing of fixture and parameter as for the odd ends, here with the content of a
// match_info.json.
class MatchArchiveE2eSkipped : public MatchArchiveE2e,
                               public ::testing::WithParamInterface<SkippedMatchInfo> {};

// A match_info.json that cannot be taken over must not fail the fetch. The run succeeds, prints at
// most one line about the file and archives its own 20 matches.
TEST_P(MatchArchiveE2eSkipped, MatchInfoIsLeftOutWithItsNote) {
  write_file(path("stats/match_info.json"), GetParam().content);
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with(GetParam().note)) << result.err;
  EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  // Every text starts with the empty text, so the check above proves nothing for a case without a
  // note; that case needs this exact comparison.
  if (std::string(GetParam().note).empty()) {
    EXPECT_EQ(result.err, "");
  }
  // The 20 matches of the fetch and none from the file, whose ids lie outside 1 to 20 or cannot be
  // read.
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
}

// Each case gives another reason to leave the file out. An error record gets no note, as it holds
// no matches to lose. Control bytes in a player's name are printed as \x1b and \x07, so a terminal
// shows them and does not act on them. Ids 101 to 1101 are 1001 matches. The note of the broken
// file stops at the bracket, after which the parser's own words follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchArchiveE2eSkipped,
    ::testing::Values(
        SkippedMatchInfo{"cleaned", history(101, 120, true),
                         "note: the matches of stats/match_info.json are not archived: it is "
                         "already cleaned (its times are texts)\n"},
        SkippedMatchInfo{"another player's",
                         R"({"status":"success","data":{"matches":[{"matchID":"9",)"
                         R"("utcStartSeconds":1,"player":{"username":"Falcon"}}]}})",
                         "note: the matches of stats/match_info.json are not archived: they are "
                         "Falcon's, not Name#1's\n"},
        SkippedMatchInfo{"another player's, named with control bytes",
                         R"({"status":"success","data":{"matches":[{"matchID":"9",)"
                         R"("utcStartSeconds":1,"player":{"username":"\u001b]2;T\u0007F"}}]}})",
                         "note: the matches of stats/match_info.json are not archived: they are "
                         "\\x1b]2;T\\x07F's, not Name#1's\n"},
        SkippedMatchInfo{"an error record", R"({"status":"error","data":{"message":"x"}})", ""},
        SkippedMatchInfo{"more matches than a page holds", history(101, 1101),
                         "note: the matches of stats/match_info.json are not archived: it holds "
                         "1001 matches, more than a page of match history\n"},
        SkippedMatchInfo{"broken", "{\"status\":",
                         "note: the matches of stats/match_info.json are not archived: it "
                         "cannot be read ("}));

// The file is 8 KB of one letter, so it lacks the header of an SQLite database. The fetch saves
// its JSON files first and then fails at the archive, so the new answers are not lost with it.
TEST_F(MatchArchiveE2e, CorruptArchiveFailsTheRunAfterTheFilesAreSaved) {
  write_file(archive_file(), std::string(8192, 'x'));
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(
      result.err.starts_with("velmora-stats: error: match archive stats/history.sqlite: "
                             "the file is not an intact SQLite database"))
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"20\""),
            std::string::npos);
  EXPECT_TRUE(fs::exists(path("stats/stats.json")));
  // The damaged file stays byte for byte as it was, and the user can still try to rescue it; the
  // tool does not put a new archive in its place.
  EXPECT_EQ(read_file(archive_file()), std::string(8192, 'x'));
}

// Two independent failures in one run. Neither may hide the other, and match_info.json is still
// saved.
TEST_F(MatchArchiveE2e, AnErrorAnswerAndAFailedArchiveAreBothReported) {
  write_file(archive_file(), std::string(8192, 'x'));
  server_.on(kStatsPath, FakeResponse::json(R"({"status":"error","data":{"message":"busy"}})"));
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  // Both failures get their line, the error answer's first.
  EXPECT_TRUE(result.err.starts_with(
      "stats/stats.json: the API answered with an error: busy; saved as an error record\n"
      "velmora-stats: error: 1 data set came back as an error (see above)\n"
      "velmora-stats: error: match archive stats/history.sqlite: the file is not an intact "
      "SQLite database"))
      << result.err;
  // Three lines: the data set with its error, the count of such data sets, and the archive's
  // failure.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"20\""),
            std::string::npos);
}

TEST_F(MatchArchiveE2e, AFullDiskStillSavesTheFilesAndTheArchiveGivesItsRoomBack) {
  // 100 matches (the most a page may have) of 10 KB: about 1 MB as
  // match_info.json and as much again in the archive's log. The room is
  // enough for the files and the archive's tables, not for the matches too.
  json::value answer = velmora::testing::made_up_history(1, 100, "Name");
  for (json::value& match : answer.at("data").at("matches").as_array()) {
    // 10,000 bytes stay well below the 64 KiB a match may hold, and 100 matches are just within a
    // page, so the full disk is the first limit this answer meets.
    match.as_object()["loadouts"] = std::string(10'000, 'x');
  }
  server_.on(history_path(0), FakeResponse::json(json::serialize(answer)));
  // stats/ is a 4 MiB file system of its own with 1.8 MB of room; what the
  // run leaves there is copied to out/.
  fs::create_directories(path("stats"));
  fs::create_directories(path("out"));
  // The first script runs before the binary and the second after it. The mount exists only inside
  // the namespace, so the results must be copied out before it ends, and the filler goes first
  // because it would fill out/ for nothing. The filler takes all the free room but 1,800,000
  // bytes.
  const std::optional<RunResult> result = velmora::testing::run_binary_in_mount_namespace(
      "mount -t tmpfs -o size=4m tmpfs stats &&\n"
      "avail=$(df -B1 --output=avail stats | tail -n 1) &&\n"
      "head -c $((avail - 1800000)) /dev/zero > stats/filler",
      "rm -f stats/filler; cp -a stats/. out/", {"-p", "Name#1"}, dir_.path(), "", environment());
  // An empty result means that the system does not let this user make namespaces. That says
  // nothing about the tool, so the test is skipped and does not fail.
  if (!result) GTEST_SKIP() << "no user and mount namespace here";
  EXPECT_EQ(result->exit_code, 1) << result->err;
  EXPECT_TRUE(result->err.starts_with(
      "velmora-stats: error: match archive stats/history.sqlite: the disk is full"))
      << result->err;
  // A single line: the full disk is reported once and not for each match that did not fit.
  EXPECT_EQ(std::count(result->err.begin(), result->err.end(), '\n'), 1) << result->err;
  EXPECT_NE(read_file(path("out/match_info.json")).find("\"matchID\": \"100\""), std::string::npos);
  EXPECT_NE(read_file(path("out/stats.json")).find("Name#1"), std::string::npos);
  // The failed merge's pages are not kept in the log.
  std::error_code missing;
  EXPECT_EQ(fs::file_size(path("out/history.sqlite-wal"), missing) * !missing, 0u);
}

// Two processes write to one archive file at the same time. Both histories use ids 1 to 20, so the
// test also shows that a match is told apart by player and id together.
TEST_F(MatchArchiveE2e, TwoRunsMergingAtOnceBothSucceed) {
  const std::string other_stats = stats_path("mw", "uno", "mp", "Other%231");
  server_.on(other_stats, FakeResponse::json(stats_naming("Other#1")));
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  server_.on(history_path(0, "Other%231"), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  // This run makes the archive, so the two runs below meet in merging and not in creating the
  // file.
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // Whether the two runs really overlap is up to timing; three rounds give them more chances to.
  for (int round = 0; round < 3; ++round) {
    // std::launch::async starts a thread at once. Without it the call could be put off until
    // get(), and the two runs would follow one another.
    auto fetch = std::async(std::launch::async, [&] { return run({"-a", "-p", "Other#1"}); });
    auto backfill = std::async(std::launch::async, [&] {
      return run({"--backfill", "-p", "Name#1"});
    });
    const RunResult fetched = fetch.get();
    const RunResult backfilled = backfill.get();
    EXPECT_EQ(fetched.exit_code, 0) << fetched.err;
    EXPECT_EQ(backfilled.exit_code, 0) << backfilled.err;
  }
  MatchArchive archive(archive_file());
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Name#1", "Other#1"}));
  // 20 matches for each of the two players. Rounds two and three bring the same matches again and
  // must not add rows.
  EXPECT_EQ(archive.count(), 40);
}

}  // namespace

namespace {

// The dated match history of "Name#1" between two moments (epoch ms), as gap paging asks.
std::string history_between(std::int64_t start_ms, std::int64_t end_ms) {
  // Both bounds are ends of matches that are already archived: the newest one before the gap and
  // the oldest one after it.
  return kGamerPrefix + "Name%231/matches/mp/start/" + std::to_string(start_ms) + "/end/" +
         std::to_string(end_ms) + "/details";
}

// Matches ids last down to first of the account "77", named `username` in the matches.
std::string account_history(std::int64_t first, std::int64_t last,
                            const std::string& username = "Name") {
  // history() gives no account; here one is set, which lets the archive recognise a player whose
  // name is spelled in another way.
  return velmora::testing::made_up_history_text(first, last, username, "77");
}

// The ids of every match in the answers the server sent for match-history requests.
std::vector<std::string> requested_match_ids(const std::vector<std::string>& answers) {
  // Repeated ids are kept, as the caller looks for them.
  std::vector<std::string> ids;
  for (const std::string& answer : answers) {
    const json::value history = velmora::parse_json(answer);
    for (const json::value& match : history.at("data").at("matches").as_array()) {
      ids.push_back(std::string(match.at("matchID").as_string()));
    }
  }
  return ids;
}

std::string copy_count(const fs::path& archive, const fs::path& copy) {
  // Copies the main database file without its -wal file, so the count shows what that file holds
  // by itself, as when a user copies it to another place.
  fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
  std::string count;
  // SQLite calls the function once per row, and count(*) gives one row. If the query fails, the
  // text stays empty and the caller's comparison with a number fails.
  sqlite3_exec(
      db, "SELECT count(*) FROM matches",
      [](void* out, int, char** columns, char**) {
        *static_cast<std::string*>(out) = columns[0];
        // Any value other than 0 would make sqlite3_exec stop with an error.
        return 0;
      },
      &count, nullptr);
  sqlite3_close(db);
  return count;
}

// The first fetch archives 1 to 20 and the second brings 66 to 85, so 21 to 65 are missing. The
// fetch pages backwards through that gap: the lower bound stays at match 20, while the upper one
// moves from 66 to 46 to 26 with the oldest match received.
TEST_F(MatchArchiveE2e, AGapBetweenTwoFetchesIsFilledAndNoMatchIsAskedForTwice) {
  std::vector<std::string> answers;
  // Keeps a copy of each answer's text, so that the ids in all of them can be counted at the end.
  const auto answer = [&answers](std::string text) {
    answers.push_back(text);
    return FakeResponse::json(std::move(text));
  };
  answer(account_history(1, 20));
  server_.on(history_path(0), FakeResponse::json(answers.back()));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // 45 matches (21 to 65) are played before the next fetch, which brings 66 to 85.
  server_.on(history_path(0), answer(account_history(66, 85)));
  server_.on(history_between(end_of(20) * 1000, end_of(66) * 1000),
             answer(account_history(46, 65)));
  server_.on(history_between(end_of(20) * 1000, end_of(46) * 1000),
             answer(account_history(26, 45)));
  // Five matches, fewer than the 20 of the other pages, so the gap is known to be filled and no
  // request for an empty page follows.
  server_.on(history_between(end_of(20) * 1000, end_of(26) * 1000),
             answer(account_history(21, 25)));
  // The last page is not full: it reaches the end of the gap, nothing more is asked for.
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(archived_ids("Name#1").size(), 85u);
  std::vector<std::string> ids = requested_match_ids(answers);
  std::sort(ids.begin(), ids.end());
  // After sorting, equal ids stand side by side, so adjacent_find reaches the end only if there
  // are none.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a match came twice";
  // Four pages of 20 and one of 5.
  EXPECT_EQ(ids.size(), 85u);
  EXPECT_TRUE(MatchArchive(archive_file()).gaps("Name#1").empty());
  // Nothing is left to page: the next fetch asks for its latest page only.
  EXPECT_EQ(history_requests_of_fetch(account_history(70, 86)), 1u);
}

// The requested range holds nothing of this player. If the gap stayed open for that reason, every
// later fetch would ask for the same page again, so it is closed while the matches go to the
// account they belong to.
TEST_F(MatchArchiveE2e, AGapWhosePagesCarryAnotherAccountIsClosedAndNotPagedAgain) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(history_path(0), FakeResponse::json(account_history(66, 85)));
  // The gap's page is another account's.
  server_.on(history_between(end_of(20) * 1000, end_of(66) * 1000),
             FakeResponse::json(velmora::testing::made_up_history_text(46, 65, "Mallory", "999")));
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  {
    // The inner block destroys this archive object, and with it its connection, before the next
    // fetch opens the file.
    MatchArchive archive(archive_file());
    EXPECT_TRUE(archive.gaps("Name#1").empty());
    // Matches 1 to 20 and 66 to 85; the 20 of the other account must not be counted here.
    EXPECT_EQ(archive.count("Name#1"), 40);
    const std::optional<std::string> mallory = archive.find_player("Mallory");
    ASSERT_TRUE(mallory.has_value());
    EXPECT_EQ(archive.count(*mallory), 20);
  }
  // Nothing is left to page: the next fetch asks for its latest page only.
  EXPECT_EQ(history_requests_of_fetch(account_history(70, 86)), 1u);
}

// The archive keeps the name to ask the API with. An answer about one player that carries
// another's name must not change it, or a backfill of Other#1 would ask for Name#1's matches.
TEST_F(MatchArchiveE2e, StatisticsNamingAnotherPlayerNeverRedirectThisPlayersBackfill) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // Other's statistics name Name#1.
  server_.on(stats_path("mw", "uno", "mp", "Other%231"),
             FakeResponse::json(stats_naming("Name#1")));
  // The matches themselves say "Other" and carry another account, and that outweighs the name in
  // the statistics.
  server_.on(history_path(0, "Other%231"),
             FakeResponse::json(velmora::testing::made_up_history_text(1, 20, "Other", "88")));
  ASSERT_EQ(run({"-p", "Other#1"}).exit_code, 0);
  server_.on(history_path(end_of(1) * 1000, "Other%231"),
             FakeResponse::json(account_history(1, 0)));
  const std::size_t before = history_requests().size();
  const RunResult result = run({"--backfill", "-p", "Other#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> requests = history_requests();
  // Just the requests of the backfill. Both carry Other's name in the path; the second goes on
  // from the oldest match of Other's own history.
  EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                     requests.end()),
            (std::vector<std::string>{history_path(0, "Other%231"),
                                      history_path(end_of(1) * 1000, "Other%231")}));
  MatchArchive archive(archive_file());
  EXPECT_EQ(archive.players(), (std::vector<std::string>{"Name#1", "Other#1"}));
  // The other direction: Name#1 is still asked for under its own name after Other's fetch.
  EXPECT_EQ(archive.request_name("Name#1"), "Name#1");
}

// A backfill asks for no statistics, so the spelling has to come from the matches: their "Name"
// and the typed "#1" give the key "Name#1". The requests still use the typed "name%231", the sole
// spelling known so far.
TEST_F(MatchArchiveE2e, ABackfillKeysThePlayerAsTheMatchesSpellTheName) {
  server_.on(history_path(0, "name%231"), FakeResponse::json(account_history(1, 20, "Name")));
  server_.on(history_path(end_of(1) * 1000, "name%231"), FakeResponse::json(account_history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Backfill of Name#1: 20 new")) << result.out;
  EXPECT_EQ(MatchArchive(archive_file()).players(), std::vector<std::string>{"Name#1"});
}

TEST_F(MatchArchiveE2e, AWaitTheServerAskedForSlowsTheGapPagingOfAFetchToo) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(history_path(0), FakeResponse::json(account_history(41, 60)));
  // Shared and atomic, because the handler counts on the server's side while the test reads the
  // number afterwards.
  auto asked = std::make_shared<std::atomic<int>>(0);
  // Three attempts at one page: a 429 with a Retry-After of one second, a 503, then the matches.
  // The 503 is asked again because the run has been told to slow down before it.
  server_.on(history_between(end_of(20) * 1000, end_of(41) * 1000),
             [asked](const RecordedRequest&) {
               // Asked to wait a second (the library waits it out), then busy for a moment.
               const int attempt = ++*asked;
               if (attempt == 1) {
                 return FakeResponse::json("{}")
                     .with_status(429, "Too Many Requests")
                     .with_header("Retry-After", "1");
               }
               if (attempt == 2) {
                 return FakeResponse::json("{}").with_status(503, "Service Unavailable");
               }
               return FakeResponse::json(account_history(21, 40));
             });
  // The page before was a full one of 20, so the gap might go on below match 21. This empty page
  // shows that it does not.
  server_.on(history_between(end_of(20) * 1000, end_of(21) * 1000),
             FakeResponse::json(account_history(1, 0)));
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(*asked, 3);
  // 1 to 20, 41 to 60 and the 20 of the gap between them.
  EXPECT_EQ(MatchArchive(archive_file()).count("Name#1"), 60);
}

// A fetch that fails in the gap leaves it recorded in the archive, so a later run knows the range
// that is missing. Here a backfill picks it up.
TEST_F(MatchArchiveE2e, AGapLeftByAFailedPageIsClosedByTheNextBackfillBeforeGoingOlder) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(history_path(0), FakeResponse::json(account_history(41, 60)));
  server_.on(history_between(end_of(20) * 1000, end_of(41) * 1000),
             FakeResponse::json(R"({"status":"error","data":{"message":"Not permitted"}})"));
  const RunResult failed = run({"-p", "Name#1"});
  EXPECT_EQ(failed.exit_code, 1);
  // The message names the gap paging, so the user can tell it from a failure of the fetch itself.
  EXPECT_NE(failed.err.find("filling the gap since the last fetch stopped at page 1"),
            std::string::npos)
      << failed.err;
  // The files of the fetch are saved all the same.
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"60\""),
            std::string::npos);

  // The same range as the failed page: the bounds come from the recorded gap and have not moved.
  server_.on(history_between(end_of(20) * 1000, end_of(41) * 1000),
             FakeResponse::json(account_history(21, 40)));
  server_.on(history_between(end_of(20) * 1000, end_of(21) * 1000),
             FakeResponse::json(account_history(1, 0)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(account_history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 60 archived, the "
            "oldest from 2020-09-13.\n");
  // Earlier entries belong to the two fetches. The last four show the order: a gap is closed
  // before the backfill goes past the oldest match, so the history has no hole when older pages
  // are added.
  const std::vector<std::string> requests = history_requests();
  // The newest page (nothing new on it), the gap, then older than the oldest.
  EXPECT_EQ(
      std::vector<std::string>(requests.end() - 4, requests.end()),
      (std::vector<std::string>{
          history_path(0), history_between(end_of(20) * 1000, end_of(41) * 1000),
          history_between(end_of(20) * 1000, end_of(21) * 1000), history_path(end_of(1) * 1000)}));
}

// The archive already reaches back to match 41. The backfill looks at the newest page once and
// then jumps to the end of that match.
TEST_F(MatchArchiveE2e, ABackfillAfterAFetchGoesOnFromTheOldestMatch) {
  server_.on(history_path(0), FakeResponse::json(account_history(41, 60)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(account_history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(account_history(1, 0)));
  // Typed in small letters on purpose: the requests below use "Name%231", the spelling the archive
  // kept from the fetch.
  const RunResult result = run({"--backfill", "-p", "name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The fetch's page, the backfill's newest page, then older ones.
  EXPECT_EQ(history_requests(), (std::vector<std::string>{history_path(0), history_path(0),
                                                          history_path(end_of(41) * 1000),
                                                          history_path(end_of(21) * 1000)}));
  EXPECT_EQ(archived_ids("Name#1").size(), 40u);
}

// The first fetch archives 1 to 20 and the second, in capitals, 11 to 30. Both carry account "77",
// which makes them one player, so the ten shared matches are stored once and the total is 30.
TEST_F(MatchArchiveE2e, TwoSpellingsOfOneAccountAreOnePlayerWithEachMatchOnce) {
  // The statistics spell the name without its number, then in other letters.
  server_.on(kStatsPath, FakeResponse::json(stats_naming("Name")));
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20, "Name")));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  const std::string upper = "NAME%231";
  server_.on(stats_path("mw", "uno", "mp", upper), FakeResponse::json(stats_naming("NAME#1")));
  server_.on(history_path(0, upper), FakeResponse::json(account_history(11, 30, "NAME")));
  ASSERT_EQ(run({"-p", "NAME#1"}).exit_code, 0);
  MatchArchive archive(archive_file());
  ASSERT_EQ(archive.players().size(), 1u) << archive.players().front();
  // The key is read from the archive and not written out, since the test does not depend on which
  // of the spellings was chosen.
  const std::string key = archive.players().front();
  EXPECT_EQ(archive.count(key), 30);
  EXPECT_EQ(archive.count(), 30);
  // Letter case does not matter in a lookup, and the name is found with or without its number.
  for (const char* name : {"name", "Name#1", "nAmE#1"}) EXPECT_EQ(archive.find_player(name), key);
  // The report and the CSV count each match once.
  const RunResult report = run({"--report"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  const std::string csv = read_file(path("stats/matches.csv"));
  // 30 matches and the line of column names.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 31);
}

// The statistics of every fetch are filed under the player they were fetched for. The second fetch
// must add Other's snapshot without replacing or renaming Name's.
TEST_F(MatchArchiveE2e, EachFetchKeepsItsPlayersLifetimeSnapshot) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  const std::string other_stats = stats_path("mw", "uno", "mp", "Other%231");
  server_.on(other_stats, FakeResponse::json(stats_naming("Other#1")));
  server_.on(history_path(0, "Other%231"),
             FakeResponse::json(velmora::testing::made_up_history_text(1, 5, "Other", "88")));
  ASSERT_EQ(run({"-p", "Other#1"}).exit_code, 0);
  MatchArchive archive(archive_file());
  ASSERT_EQ(archive.snapshots("Name#1").size(), 1u);
  EXPECT_EQ(archive.snapshots("Name#1").front().username, "Name#1");
  ASSERT_EQ(archive.snapshots("Other#1").size(), 1u);
  EXPECT_EQ(archive.snapshots("Other#1").front().username, "Other#1");
}

// The closing line is meant for a person at a terminal. Scripts that read a pipe get the same
// silence as from any successful fetch.
TEST_F(MatchArchiveE2e, AFetchOnATerminalEndsWithTheArchiveLine) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  const RunResult result =
      velmora::testing::run_binary_on_terminal({"-p", "Name#1"}, dir_.path(), "", environment());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find(
                "Archive: 20 new Modern Warfare multiplayer matches for Name#1, 20 in total.\n"),
            std::string::npos)
      << result.err;
  // On a pipe, today's output: nothing.
  server_.on(history_path(0), FakeResponse::json(account_history(1, 21)));
  // This fetch does archive one new match, 21, so the silence is not due to having nothing to say.
  const RunResult piped = run({"-p", "Name#1"});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "");
}

// Pages that are committed may still lie in SQLite's -wal file. The copy leaves that file behind,
// so its 40 matches prove that even an interrupted run moves them into history.sqlite.
TEST_F(MatchArchiveE2e, CtrlCInABackfillSaysWhatWasKeptAndTheFileAloneHoldsIt) {
  const RunResult result = interrupted_backfill();
  EXPECT_EQ(result.exit_code, 128 + SIGINT) << result.err;
  EXPECT_EQ(result.err, "Stopped: 2 pages with 40 new matches kept in stats/history.sqlite.\n");
  EXPECT_EQ(copy_count(archive_file(), path("copy.sqlite")), "40");
  // Any later command leaves the file alone holding every match too.
  ASSERT_EQ(run({"--report"}).exit_code, 0);
  // The report opens and closes the archive as well, and must not leave the file holding less than
  // before.
  EXPECT_EQ(copy_count(archive_file(), path("copy.sqlite")), "40");
}

}  // namespace

namespace {

// The 429 comes without a Retry-After header, so the server names no time to wait. The backfill
// has to slow down by its own measure and ask again.
TEST_F(MatchArchiveE2e, ABackfillSlowsDownAfterTooManyRequestsInsteadOfFailing) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  int asked = 0;
  server_.on(history_path(end_of(41) * 1000), [&asked](const RecordedRequest&) {
    // Refused once for the rate, as the API does when pages come too fast.
    if (++asked == 1) return FakeResponse::json("{}").with_status(429, "Too Many Requests");
    return FakeResponse::json(history(21, 40));
  });
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The oldest match is 21, which ended on the day after match 1, hence the 14th.
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 40 new Modern Warfare multiplayer matches, 40 archived, the "
            "oldest from 2020-09-14.\n");
  // One refusal and one answer: the page is asked for again once, and no page is skipped.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(archived_ids("Name#1").size(), 40u);
}

// The backfill's counterpart of the gap test above: a wait that the server asked for also makes
// the following pages patient, so the 503 that comes next does not end the run.
TEST_F(MatchArchiveE2e, AWaitTheServerAskedForSlowsTheBackfillSoABusyAnswerAfterItIsAskedAgain) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  auto asked = std::make_shared<std::atomic<int>>(0);
  server_.on(history_path(end_of(41) * 1000), [asked](const RecordedRequest&) {
    // Asked to wait a second (the library waits it out), then busy for a moment.
    const int attempt = ++*asked;
    if (attempt == 1) {
      return FakeResponse::json("{}")
          .with_status(429, "Too Many Requests")
          .with_header("Retry-After", "1");
    }
    if (attempt == 2) return FakeResponse::json("{}").with_status(503, "Service Unavailable");
    return FakeResponse::json(history(21, 40));
  });
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 40 new Modern Warfare multiplayer matches, 40 archived, the "
            "oldest from 2020-09-14.\n");
  // The 429, the 503 and the matches, all for the same page.
  EXPECT_EQ(*asked, 3);
}

// A wait without a word would look like a run that hangs, so on a terminal the server, the reason
// and the number of the retry are shown.
TEST_F(MatchArchiveE2e, ABackfillOnATerminalShowsTheWaitsTheServerAsksFor) {
  server_.on(history_path(0), FakeResponse::json(history(41, 60)));
  auto asked = std::make_shared<std::atomic<int>>(0);
  server_.on(history_path(end_of(41) * 1000), [asked](const RecordedRequest&) {
    if (++*asked == 1) {
      return FakeResponse::json("{}")
          .with_status(429, "Too Many Requests")
          .with_header("Retry-After", "1");
    }
    return FakeResponse::json(history(21, 40));
  });
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 0)));
  const RunResult result = velmora::testing::run_binary_on_terminal({"--backfill", "-p", "Name#1"},
                                                                    dir_.path(), "", environment());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The port is chosen anew for each server, so the expected text is put together from the running
  // one.
  EXPECT_NE(result.err.find("Waiting 1 s: the server 127.0.0.1:" + std::to_string(server_.port()) +
                            " asks to slow down (HTTP status 429; retry 1 of 2)\n"),
            std::string::npos)
      << result.err;
}

}  // namespace

namespace {

// A statistics answer of `username` whose lifetime K/D and kills name it.
std::string stats_with_lifetime(const std::string& username, const std::string& kd,
                                const std::string& kills) {
  // `kd` and `kills` are pasted in without quotes, so they must be valid JSON numbers such as
  // 1.2345. The remaining values are the same for all players, so a test has to tell players apart
  // by these two.
  return success(
      R"({"username":")" + username + R"(","lifetime":{"all":{"properties":{"kdRatio":)" + kd +
      R"(,"kills":)" + kills +
      R"(,"deaths":100,"wins":5,"gamesPlayed":10,"timePlayedTotal":3600,"scorePerMinute":250}}}})");
}

// stats/stats.json holds the answer of the last fetch alone, so after Other's fetch it cannot
// serve Name's page. The lifetime has to come from the snapshots in the archive.
TEST_F(MatchArchiveE2e, TwoPlayersFetchedIntoOneFolderEachGetTheirOwnLifetimeCards) {
  server_.on(kStatsPath, FakeResponse::json(stats_with_lifetime("Name#1", "1.2345", "8123")));
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(stats_path("mw", "uno", "mp", "Other%231"),
             FakeResponse::json(stats_with_lifetime("Other#1", "4.5678", "9456")));
  server_.on(history_path(0, "Other%231"),
             FakeResponse::json(velmora::testing::made_up_history_text(101, 110, "Other", "88")));
  ASSERT_EQ(run({"-p", "Other#1"}).exit_code, 0);
  // stats/stats.json is Other's now; Name's page still shows Name's own lifetime.
  const RunResult report = run({"--report", "-p", "name#1"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  const std::string page = read_file(path("stats/report.html"));
  // The page shows 8123 with a thousands separator.
  EXPECT_NE(page.find("8,123"), std::string::npos);
  EXPECT_EQ(page.find("9,456"), std::string::npos);
  // Also without the separator, in case the raw number stands in the page's data although no card
  // shows it.
  EXPECT_EQ(page.find("9456"), std::string::npos);
  // Without -p the report covers every archived player, so both lifetimes must be on the page.
  ASSERT_EQ(run({"--report"}).exit_code, 0);
  const std::string both = read_file(path("stats/report.html"));
  EXPECT_NE(both.find("8,123"), std::string::npos);
  EXPECT_NE(both.find("9,456"), std::string::npos);
}

}  // namespace

namespace {

// The failure comes on page one, so the message ends after the API's words: no earlier page exists
// that it could say stays archived.
TEST_F(MatchArchiveE2e, ABackfillOfAPlayerTheApiDoesNotKnowFailsWithTheApisWords) {
  server_.on(history_path(0, "Nobody%239"),
             FakeResponse::json(
                 R"({"status":"error","data":{"message":"Not permitted: user not found"}})"));
  const RunResult result = run({"--backfill", "-p", "Nobody#9"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: backfill stopped at page 1: the API answered with an error "
            "(Not permitted: user not found)\n");
}

}  // namespace

namespace {

// Matches ids `last` down to `first` of "Name", the match `big` with 100 KB of loadouts.
std::string history_with_a_big_match(std::int64_t first, std::int64_t last, std::int64_t big) {
  json::value answer = velmora::testing::made_up_history(first, last, "Name");
  for (json::value& match : answer.at("data").at("matches").as_array()) {
    // Ids are texts in the answer, so the number has to be turned into one before comparing.
    if (match.at("matchID").as_string() == std::to_string(big)) {
      // 100,000 bytes are over the limit of 64 KiB, which is 65,536 bytes.
      match.as_object()["loadouts"] = std::string(100'000, 'x');
    }
  }
  return json::serialize(answer);
}

// A page ten times the limit of 100, with the numbers written out in the message, where the
// earlier test takes them from the constant.
TEST_F(MatchArchiveE2e, ABackfillRefusesAPageOfAThousandMatches) {
  server_.on(history_path(0), FakeResponse::json(history(1001, 1020)));
  server_.on(history_path(end_of(1001) * 1000), FakeResponse::json(history(1, 1000)));
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: backfill stopped at page 2: the API answered with 1000 "
            "matches, more than a page of match history holds (100 at most); the 1 page before "
            "it stay archived\n");
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
}

TEST_F(MatchArchiveE2e, ABackfillRefusesAPageWithAMatchLargerThanMatchesAre) {
  server_.on(history_path(0), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000),
             FakeResponse::json(history_with_a_big_match(1, 20, 7)));
  // Match 7 is the one that is too large. Its 19 neighbours are of normal size but are refused
  // with it, because a page is archived whole or not at all.
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velmora-stats: error: backfill stopped at page 2: the API answered with a match "
            "larger than 64 KiB, the most a match may hold; the 1 page before it stay archived\n");
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
}

TEST_F(MatchArchiveE2e, AFetchWithAMatchLargerThanMatchesAreLeavesTheArchiveAsItWas) {
  server_.on(history_path(0), FakeResponse::json(history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // Match 15 as it was stored first, in its normal size. The next fetch brings the same id with
  // the large content.
  const std::optional<std::string> before = MatchArchive(archive_file()).match_json("Name#1", "15");
  ASSERT_TRUE(before);
  server_.on(history_path(0), FakeResponse::json(history_with_a_big_match(11, 30, 15)));
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "velmora-stats: error: match archive stats/history.sqlite: the API answered with a "
            "match larger than 64 KiB, the most a match may hold; none of them is archived\n");
  // The files of the fetch are saved; the archive keeps what it had, unchanged.
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"matchID\": \"30\""),
            std::string::npos);
  // Matches 21 to 30 are new and of normal size, yet they are missing as well: the merge is undone
  // as a whole.
  EXPECT_EQ(archived_ids("Name#1").size(), 20u);
  // The stored text of match 15 is the old one, so the refused answer did not overwrite it before
  // the merge failed.
  EXPECT_EQ(MatchArchive(archive_file()).match_json("Name#1", "15"), before);
}

}  // namespace

namespace {

TEST_F(MatchArchiveE2e, AFetchWhoseGapPagingReachesThePageLimitSaysSoAndTheNextGoesOn) {
  server_.on(history_path(0), FakeResponse::json(account_history(1, 20)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // More matches were played since than 500 pages hold: the gap paging's page
  // k asks for the 20 matches before the oldest it has, down to match 21.
  const std::int64_t newest = 10'100;
  server_.on(history_path(0), FakeResponse::json(account_history(newest - 19, newest)));
  // Registers more pages than one run may ask for. Page k = 0 has `last` 10080 and brings 10061 to
  // 10080; page k = 499, the 500th, brings 81 to 100, and there the first run stops.
  for (std::int64_t k = 0; k < 510; ++k) {
    const std::int64_t last = newest - 20 - 20 * k;
    server_.on(
        history_between(end_of(20) * 1000, end_of(last + 1) * 1000),
        [last](const RecordedRequest&) {
          // The lower end is held at 21, where the gap begins. From k = 503 on `last` is 20 or
          // less and the page is empty.
          return FakeResponse::json(account_history(std::max<std::int64_t>(21, last - 19), last));
        });
  }
  const RunResult stopped = run({"-p", "Name#1"});
  ASSERT_EQ(stopped.exit_code, 0) << stopped.err;
  // From 81 to 10100 there are 10020 matches, and with the first 20 the archive holds 10040. The
  // limit is no failure: the exit code is 0 and the message says how to go on.
  EXPECT_EQ(stopped.err,
            "Archive: 10020 new Modern Warfare multiplayer matches for Name#1, 10040 in total; "
            "stopped after 500 pages, the next fetch or --backfill goes on.\n");
  // One gap is left, between match 20 and match 81.
  EXPECT_EQ(MatchArchive(archive_file()).gaps("Name#1").size(), 1u);

  // The newest page has not changed, so this fetch just pages through what is left, matches 21 to
  // 80, and stays well below the limit.
  const RunResult next = run({"-p", "Name#1"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(MatchArchive(archive_file()).count("Name#1"), newest);
  EXPECT_TRUE(MatchArchive(archive_file()).gaps("Name#1").empty());
}

}  // namespace

namespace {

// The second backfill has work at both ends. Matches 61 to 80 lie between the archive and the
// newest page and must be fetched before the walk goes on at the old end.
TEST_F(MatchArchiveE2e, ABackfillBeginsWithTheNewestPageAndClosesTheGapToTheArchive) {
  server_.on(history_path(0), FakeResponse::json(account_history(41, 60)));
  server_.on(history_path(end_of(41) * 1000), FakeResponse::json(account_history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(account_history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(account_history(1, 0)));
  ASSERT_EQ(run({"--backfill", "-p", "Name#1"}).exit_code, 0);
  // A week later 40 more matches were played: the newest page does not reach the archive.
  server_.on(history_path(0), FakeResponse::json(account_history(81, 100)));
  server_.on(history_between(end_of(60) * 1000, end_of(81) * 1000),
             FakeResponse::json(account_history(61, 80)));
  // The page of the gap was full, so one more request has to show that nothing lies between 60 and
  // 61.
  server_.on(history_between(end_of(60) * 1000, end_of(61) * 1000),
             FakeResponse::json(account_history(1, 0)));
  const std::size_t before = history_requests().size();
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // 40 new ones: 81 to 100 from the newest page and 61 to 80 from the gap.
  EXPECT_EQ(result.out,
            "Backfill of Name#1: 40 new Modern Warfare multiplayer matches, 100 archived, the "
            "oldest from 2020-09-13.\n");
  const std::vector<std::string> requests = history_requests();
  EXPECT_EQ(
      std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before),
                               requests.end()),
      (std::vector<std::string>{
          history_path(0), history_between(end_of(60) * 1000, end_of(81) * 1000),
          history_between(end_of(60) * 1000, end_of(61) * 1000), history_path(end_of(1) * 1000)}));
  EXPECT_EQ(archived_ids("Name#1").size(), 100u);
  EXPECT_TRUE(MatchArchive(archive_file()).gaps("Name#1").empty());
}

}  // namespace

namespace {

// The README's query of the K/D per week, for the player Name#1, as a player copies it.
std::string readme_weekly_query() {
  const std::string readme = read_file(fs::path(VELMORA_SOURCE_DIR) / "README.md");
  // The query is found by the command line in front of it, so that line in the README and this
  // text have to change together.
  const std::string opening = "sqlite3 -header -column stats/history.sqlite \"";
  const std::size_t begin = readme.find(opening);
  // An empty query makes the test's first assertion fail, which is clearer than an exception from
  // substr.
  if (begin == std::string::npos) return "";
  const std::size_t start = begin + opening.size();
  // The query ends at the next double quote, so the SQL itself must not contain one.
  std::string query = readme.substr(start, readme.find('"', start) - start);
  const std::string example = "'Name#1234567'";
  if (const std::size_t name = query.find(example); name != std::string::npos) {
    // The README's example name is swapped for the player of this test; the rest of the query runs
    // exactly as a reader would copy it.
    query.replace(name, example.size(), "'Name#1'");
  }
  return query;
}

TEST_F(MatchArchiveE2e, TheReadmesWeeklyQueryCountsOneTitlesMatches) {
  const std::string query = readme_weekly_query();
  ASSERT_NE(query.find("'Name#1'"), std::string::npos) << query;
  // One account plays 20 multiplayer and 10 Warzone matches in the same weeks.
  const std::string account = "8371927461028374651";
  server_.on(history_path(0),
             FakeResponse::json(velmora::testing::made_up_history_text(1, 20, "Name", account)));
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  server_.on(stats_path("mw", "uno", "wz"), FakeResponse::json(stats_naming("Name#1")));
  // The ten Warzone matches run back from the end of match 20, so they fall into the same time as
  // the multiplayer ones and a weekly count could mix the two.
  server_.on(velmora::testing::matches_path("mw", "uno", "wz"),
             FakeResponse::json(json::serialize(velmora::testing::warzone_history_record(
                 velmora::testing::made_up_warzone_matches(10, end_of(20), "Name", 7)))));
  ASSERT_EQ(run({"--title", "wz", "-p", "Name#1"}).exit_code, 0);
  // Both titles are under the one key. A query that did not tell them apart would therefore give
  // 30 below.
  ASSERT_EQ(MatchArchive(archive_file()).count("Name#1"), 30);
  // Adds up the weekly counts, so the result does not depend on how the matches spread over the
  // weeks. The query becomes a subquery here, so it must not end with a semicolon.
  EXPECT_EQ(velmora::testing::sql_value(archive_file(), "SELECT sum(matches) FROM (" + query + ")"),
            "20");
}

}  // namespace
