// Lobbies end to end: a fetch and a backfill ask for the lobbies of the
// matches they archive, each lobby once whoever's history holds the match;
// --lobbies fills in what is missing and goes on after Ctrl-C; a refused or
// hostile lobby answer is kept as missing and fails nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::kLoginPath;
using velmora::testing::lobby_path;
using velmora::testing::matches_path;
using velmora::testing::read_file;
using velmora::testing::RecordedRequest;
using velmora::testing::RunResult;
using velmora::testing::stats_path;
using velmora::testing::success;
using velmora::testing::TempDir;
using velmora::testing::write_file;
using velmora::tool::HistoryKind;
using velmora::tool::MatchArchive;

// A lobby answer of match `id`: the player and two others on "allies", three on "axis".
std::string lobby_text(const std::string& id, const std::string& match_id = "") {
  // `id` is the match asked for and `match_id` the one the answer claims to be of. They differ
  // only when a test wants a wrong answer, as lobby_text("5", "6") does.
  const std::string asked = match_id.empty() ? id : match_id;
  std::string players;
  // The order matters: the first three are put on "allies", the rest on "axis", and tests pick
  // players by index.
  const char* names[] = {"Name", "Wren", "Rook", "Osprey", "Kite", "Lark"};
  for (int i = 0; i < 6; ++i) {
    // The numbers follow the index: Name gets uno 77, the default account of serve_history, and 10
    // kills; Lark, at index 5, gets uno 82 and 15 kills. The comma goes before every entry but the
    // first, which keeps the array valid JSON.
    players += (i == 0 ? "" : ",") + std::string(R"({"matchID":")") + asked +
               R"(","player":{"team":")" + (i < 3 ? "allies" : "axis") + R"(","username":")" +
               names[i] + R"(","uno":")" + std::to_string(77 + i) +
               R"("},"playerStats":{"kills":)" + std::to_string(10 + i) + "}}";
  }
  return success(R"({"allPlayers":[)" + players + "]}");
}

// No lobby has a route until a test sets one, and a lobby without a route counts as refused. Tests
// use this to archive matches without their lobbies by fetching before they call serve_lobbies.
// Setting a path again replaces its earlier answer, so a special answer for one lobby has to come
// after serve_lobbies.
class Lobbies : public ::testing::Test {
 protected:
  Lobbies() {
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    // Both players need statistics for a fetch to succeed; their histories are left to the tests.
    for (const char* gamer : {"Name%231", "Other%231"}) {
      server_.on(stats_path("mw", "uno", "mp", gamer),
                 FakeResponse::json(success(R"({"lifetime":{}})")));
    }
    write_file(dir_.path() / "cookie.txt", "COOKIE");
    fs::permissions(dir_.path() / "cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
  }

  // The latest page of `gamer`'s history: matches `first` to `last` of `account`.
  void serve_history(std::int64_t first, std::int64_t last, const std::string& gamer = "Name%231",
                     const std::string& account = "77") {
    // The name is the part before the escape, so "Name%231" gives "Name". A second call for the
    // same gamer replaces the page, which is how a test lets time pass between two fetches.
    server_.on(matches_path("mw", "uno", "mp", gamer),
               FakeResponse::json(velmora::testing::made_up_history_text(
                   first, last, gamer.substr(0, gamer.find('%')), account)));
  }

  // Both ends are included, so serve_lobbies(2, 2) serves match 2 alone. It also overwrites any
  // special answer set earlier for those matches.
  void serve_lobbies(std::int64_t first, std::int64_t last) {
    for (std::int64_t id = first; id <= last; ++id) {
      server_.on(lobby_path(std::to_string(id)),
                 FakeResponse::json(lobby_text(std::to_string(id))));
    }
  }

  // Kept apart from run() because the Ctrl-C test starts the binary through a shell and needs the
  // same settings.
  std::map<std::string, std::string> environment() const {
    return {{"VELMORA_API_ORIGIN", server_.origin()},
            {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
            {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
            {"VELMORA_BACKFILL_PAUSE_MS", "0"}};
  }

  RunResult run(const std::vector<std::string>& arguments) const {
    return velmora::testing::run_binary(arguments, dir_.path(), "", environment());
  }

  // The match ids of the lobby requests so far, in the order they came.
  std::vector<std::string> lobby_requests() const {
    std::vector<std::string> ids;
    for (const RecordedRequest& request : server_.requests()) {
      const std::size_t at = request.target.find("/fullMatch/mp/");
      if (at == std::string::npos) continue;
      // 14 is the length of "/fullMatch/mp/". What follows up to the next slash is the id, so
      // "/fullMatch/mp/21/" gives "21"; targets without that part are other requests and were
      // passed over above.
      const std::string rest = request.target.substr(at + 14);
      ids.push_back(rest.substr(0, rest.find('/')));
    }
    return ids;
  }

  fs::path archive_file() const { return dir_.path() / "stats/history.sqlite"; }

  FakeServer server_;
  TempDir dir_;
};

// How many entries repeat an earlier one. The vector is taken by value because sorting reorders
// it, and sorting is needed because std::unique drops only equal neighbours: "3", "5", "3" has two
// distinct ids, so the result is 1.
std::size_t duplicates(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids.size() - static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

TEST_F(Lobbies, AFetchAsksForTheLobbiesOfItsNewMatchesOnce) {
  serve_history(1, 20);
  // Lobbies 21 to 25 are available from the start, but the first history ends at 20, so the count
  // of 20 requests below shows that they were not asked for early.
  serve_lobbies(1, 25);
  const RunResult first = run({"-p", "Name#1"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(lobby_requests().size(), 20u);
  EXPECT_EQ(duplicates(lobby_requests()), 0u);
  {
    // The block ends this object's life before the next run opens the same file.
    MatchArchive archive(archive_file());
    EXPECT_EQ(archive.lobby_count(), 20);
    // The players come back in the order of the answer: index 1 is Wren, and index 5 is Lark with
    // 10 + 5 kills.
    const std::vector<velmora::tool::LobbyPlayer> players = archive.lobby_players({}, "7");
    ASSERT_EQ(players.size(), 6u);
    EXPECT_EQ(players[1].username, "Wren");
    EXPECT_EQ(players[1].team, "allies");
    EXPECT_EQ(players[5].kills, 15.0);
  }
  // The next fetch brings 5 new matches: 5 lobbies more.
  serve_history(6, 25);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  const std::vector<std::string> asked = lobby_requests();
  // The first 20 requests belong to the first run. The rest are compared as a set because several
  // are in flight at once and may arrive in any order.
  EXPECT_EQ(std::set<std::string>(asked.begin() + 20, asked.end()),
            (std::set<std::string>{"21", "22", "23", "24", "25"}));
  // The set above would hide a lobby asked for twice; the total rules that out.
  EXPECT_EQ(asked.size(), 25u);
}

TEST_F(Lobbies, ABackfillAsksForTheLobbiesOfTheMatchesItArchives) {
  serve_history(21, 40);
  // The target of the page before match `id`. The end time must be in milliseconds and equal to
  // what the backfill derives from its oldest match, or the route is not hit.
  const auto older_than = [](std::int64_t id) {
    return velmora::testing::api_target(
        "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/mp/start/0/end/" +
        std::to_string(velmora::testing::made_up_match_end(id) * 1000) + "/details");
  };
  server_.on(older_than(21),
             FakeResponse::json(velmora::testing::made_up_history_text(1, 20, "Name", "77")));
  // A page without matches, which tells the backfill that nothing older is left.
  server_.on(older_than(1),
             FakeResponse::json(velmora::testing::made_up_history_text(1, 0, "Name", "77")));
  serve_lobbies(1, 40);
  const RunResult result = run({"--backfill", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(lobby_requests().size(), 40u);
  EXPECT_EQ(duplicates(lobby_requests()), 0u);
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 40);
}

// The part of `page` from the first `from` on to the `to` after it; empty when absent.
std::string part_of(const std::string& page, const std::string& from, const std::string& to) {
  // The result starts with `from` itself and stops short of `to`. If `to` does not follow, it runs
  // to the end of the page. An empty result therefore means that `from` is absent, which callers
  // check first.
  const std::size_t begin = page.find(from);
  if (begin == std::string::npos) return {};
  const std::size_t end = page.find(to, begin);
  return page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST_F(Lobbies, TheReportShowsTheServedLobbiesAsSquadMatesAndScoreboards) {
  serve_history(1, 20);
  serve_lobbies(1, 20);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // Needs no player and no further answers: it is built from what the fetch has archived.
  const RunResult report = run({"--report"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  const std::string page = read_file(dir_.path() / "stats/report.html");
  // What the served lobbies say: the player's team is "allies" in each of the
  // 20 matches, with Wren and Rook on it.
  std::map<std::string, int> together;
  // The expected counts are worked out from the same text the server sent. Every lobby adds one
  // for Wren and one for Rook, so both reach 20; Name himself and the three on "axis" are left
  // out.
  for (int id = 1; id <= 20; ++id) {
    const boost::json::value lobby = velmora::parse_json(lobby_text(std::to_string(id)));
    for (const boost::json::value& entry : lobby.at("data").at("allPlayers").as_array()) {
      const boost::json::value& player = entry.at("player");
      if (player.at("team") == "allies" && player.at("username") != "Name") {
        ++together[std::string(player.at("username").as_string())];
      }
    }
  }
  // With an empty map the loop over it below would check nothing and still pass.
  ASSERT_EQ(together.size(), 2u);
  const std::string squads = part_of(page, "class=\"panel scroll squads\"", "</table>");
  ASSERT_FALSE(squads.empty());
  for (const auto& [name, matches] : together) {
    // Cuts the table down to the one row, from the name to the row's end, so that the 20 looked
    // for next cannot come from another player's row.
    const std::string row = part_of(squads, ">" + name + "<", "</tr>");
    EXPECT_NE(row.find(">" + std::to_string(matches) + "<"), std::string::npos) << row;
  }
  EXPECT_EQ(squads.find(">Osprey<"), std::string::npos) << "a player of the other team";
  // Match 7's scoreboard: every player of its lobby, the player's own row marked.
  const std::string board = part_of(page, "<details class=\"lobby\"", "</details>");
  ASSERT_FALSE(board.empty());
  for (const char* name : {"Wren", "Rook", "Osprey", "Kite", "Lark"}) {
    EXPECT_NE(board.find(std::string(">") + name + "<"), std::string::npos) << name;
  }
  EXPECT_NE(board.find("<tr class=\"own\">"), std::string::npos);
  EXPECT_NE(board.find("<strong>Name</strong>"), std::string::npos);
}

TEST_F(Lobbies, TwoFriendsSharedMatchesFetchOneLobbyEach) {
  serve_history(1, 20);
  // Matches 15 to 20 are in both histories, under different accounts. The second fetch must ask
  // for 21 to 30 alone, which makes 30 requests and not 36.
  serve_history(15, 30, "Other%231", "88");
  serve_lobbies(1, 30);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  ASSERT_EQ(run({"-p", "Other#1"}).exit_code, 0);
  EXPECT_EQ(lobby_requests().size(), 30u);
  EXPECT_EQ(duplicates(lobby_requests()), 0u);
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 30);
}

TEST_F(Lobbies, ARefusedOrHostileLobbyIsKeptAsMissingAndFailsNothing) {
  serve_history(1, 20);
  serve_lobbies(1, 20);
  // Three kinds of bad answer replace the good ones just set: an error reported inside the JSON,
  // an HTTP error status, and a well-formed lobby of the wrong match.
  server_.on(
      lobby_path("3"),
      FakeResponse::json(R"({"status":"error","data":{"message":"Not permitted: not found"}})"));
  server_.on(lobby_path("4"), FakeResponse::json("{}").with_status(404, "Not Found"));
  // An answer of match 6 for match 5 touches neither.
  server_.on(lobby_path("5"), FakeResponse::json(lobby_text("5", "6")));
  const RunResult result = run({"-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  MatchArchive archive(archive_file());
  // 20 matches less the three bad answers.
  EXPECT_EQ(archive.lobby_count(), 17);
  // The API's own message is kept as the reason, so it can be read later from the archive.
  EXPECT_EQ(archive.missing_lobby({}, "3"),
            "the API answered with an error (Not permitted: not found)");
  EXPECT_TRUE(archive.missing_lobby({}, "4").has_value());
  EXPECT_EQ(archive.missing_lobby({}, "5"), "the answer is of another match");
  // Match 6 has its own six players and not twelve: the stray answer to match 5, which carried the
  // id 6, added nothing to it.
  EXPECT_EQ(archive.lobby_players({}, "6").size(), 6u);
}

TEST_F(Lobbies, LobbiesFillsInWhatIsMissingOnly) {
  serve_history(1, 20);
  // The fetch's lobbies are all refused.
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  // No lobby route was set, so the fetch kept its matches, noted 20 lobbies as missing and still
  // succeeded.
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 0);
  serve_lobbies(1, 20);
  server_.on(lobby_path("2"), FakeResponse::json("{}").with_status(404, "Not Found"));
  const RunResult result = run({"--lobbies", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The 404 counts as missing, not as left: that lobby was asked for and answered.
  EXPECT_EQ(result.out, "Lobbies of Name#1: 19 kept, 1 missing, 0 left.\n");
  // Marks where the next run's requests begin, since the server records those of all runs in one
  // list.
  const std::size_t before = lobby_requests().size();
  serve_lobbies(2, 2);
  // The lower-case spelling finds the same player, and the output uses the archive's spelling.
  const RunResult again = run({"--lobbies", "-p", "name#1"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "Lobbies of Name#1: 1 kept, 0 missing, 0 left.\n");
  const std::vector<std::string> asked = lobby_requests();
  // The 19 kept lobbies are not asked for again, but one noted as missing is tried anew.
  EXPECT_EQ(
      std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end()),
      std::vector<std::string>{"2"});
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 20);
}

TEST_F(Lobbies, ALobbyRefusedForTheRateIsAskedAgainAfterASlowerPause) {
  serve_history(1, 20);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  serve_lobbies(1, 20);
  // Shared because the handler holds its own copy of the pointer while the test reads the count at
  // the end; atomic because the server may answer on another thread.
  auto asked = std::make_shared<std::atomic<int>>(0);
  server_.on(lobby_path("3"), [asked](const RecordedRequest&) {
    // The first request is refused with 429 and any later one gets the lobby.
    if (++*asked == 1) return FakeResponse::json("{}").with_status(429, "Too Many Requests");
    return FakeResponse::json(lobby_text("3"));
  });
  const RunResult result = run({"--lobbies", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // A 429 is a matter of pace and not of the lobby, so it must not end up among the missing.
  EXPECT_EQ(result.out, "Lobbies of Name#1: 20 kept, 0 missing, 0 left.\n");
  EXPECT_EQ(*asked, 2);
}

TEST_F(Lobbies, CtrlCKeepsTheRoundsDoneAndTheNextRunGoesOn) {
  serve_history(1, 30);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  serve_lobbies(1, 30);
  // Newest first: at the default 6 in flight the first round is 24 lobbies,
  // 30 down to 7; a lobby of the second stops the run.
  const fs::path pid_file = dir_.path() / "lobbies.pid";
  // Lobby 5 belongs to the second round, 6 down to 1, so the signal arrives when the first 24 are
  // already stored.
  server_.on(lobby_path("5"), [pid_file](const RecordedRequest&) {
    ::kill(std::stoi(read_file(pid_file)), SIGINT);
    // The answer is held back for two seconds so that the interrupt takes effect before this lobby
    // can arrive and complete the round.
    FakeResponse late = FakeResponse::json(lobby_text("5"));
    late.head_delay = std::chrono::milliseconds(2000);
    return late;
  });
  // The shell writes its own process id and then becomes the binary through exec, which keeps that
  // id, so the handler signals the right process. The file is there before the binary can send a
  // request. "$0" is the argument after the script, the binary's path.
  const RunResult stopped = velmora::testing::run_program(
      "/bin/sh",
      {"-c", "echo $$ > lobbies.pid && exec \"$0\" --lobbies -p Name#1",
       velmora::testing::binary_path().string()},
      dir_.path(), "", environment());
  EXPECT_NE(stopped.exit_code, 0);
  EXPECT_NE(stopped.err.find("Stopped: 24 lobbies kept in stats/history.sqlite."),
            std::string::npos)
      << stopped.err;
  // Exactly the first round: nothing of the interrupted second one was stored.
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 24);
  // Replaces the handler that sends the signal, which would otherwise fire again with the old
  // process id.
  serve_lobbies(5, 5);
  const RunResult rest = run({"--lobbies", "-p", "Name#1"});
  ASSERT_EQ(rest.exit_code, 0) << rest.err;
  // 30 less the 24 kept before the interrupt.
  EXPECT_EQ(rest.out, "Lobbies of Name#1: 6 kept, 0 missing, 0 left.\n");
  EXPECT_EQ(MatchArchive(archive_file()).lobby_count(), 30);
}

TEST_F(Lobbies, RoundsAfterTheFirstGoOverTheConnectionsItLeftOpen) {
  serve_history(1, 60);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  serve_lobbies(1, 60);
  // The fetch above opened connections of its own, so only the growth from here on counts.
  const std::size_t before = server_.connections();
  const RunResult result = run({"--lobbies", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "Lobbies of Name#1: 60 kept, 0 missing, 0 left.\n");
  // Three rounds of 24, 24 and 12 at 6 in flight: six connections (the
  // login's among them) and the mapping documents' own, not six a round.
  EXPECT_LE(server_.connections() - before, 7u);
}

TEST_F(Lobbies, LobbiesOfAPlayerTheArchiveDoesNotKnowFailsWithAClearMessage) {
  // Gives the archive a known player and some matches, so the failure below is about Nobody#9 and
  // not about an absent archive.
  serve_history(1, 2);
  ASSERT_EQ(run({"-p", "Name#1"}).exit_code, 0);
  const RunResult result = run({"--lobbies", "-p", "Nobody#9"});
  EXPECT_EQ(result.exit_code, 1);
  // The message has to name the player and say what to do next; the text around it is left open.
  EXPECT_NE(result.err.find("holds no Modern Warfare multiplayer matches of Nobody#9; fetch or "
                            "backfill that player first"),
            std::string::npos)
      << result.err;
}

}  // namespace
