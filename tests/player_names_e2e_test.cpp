// End-to-end tests of the player's name as typed: blanks around it, and the
// hint for a name that fits another network or title than the one asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::kLoginPath;
using velmora::testing::matches_path;
using velmora::testing::RunResult;
using velmora::testing::stats_path;
using velmora::testing::success;
using velmora::testing::TempDir;

// The refusal sits in the JSON body, as a status of "error" with a message, and no HTTP status is
// set on the answers built from it.
const std::string kNotFound =
    R"({"status":"error","data":{"message":"Not permitted: user not found"}})";

// Runs the tool against a fake API with a login that succeeds. Each test registers the stats and
// matches answers for the exact network, title and player it expects to be asked for.
class PlayerNames : public ::testing::Test {
 protected:
  PlayerNames() {
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    // With the cookie stored, standard input is left for the player's name alone.
    velmora::testing::write_file(dir_.path() / "cookie.txt", "COOKIE");
    fs::permissions(dir_.path() / "cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
  }

  // Runs of one test share the directory and the server, so files and recorded requests add up
  // from one run to the next.
  RunResult run(const std::vector<std::string>& arguments, const std::string& input = "") {
    const std::map<std::string, std::string> environment = {
        {"VELMORA_API_ORIGIN", server_.origin()},
        {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
        {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
        {"VELMORA_BACKFILL_PAUSE_MS", "0"}};
    return velmora::testing::run_binary(arguments, dir_.path(), input, environment);
  }

  // The targets of the requests that named a player.
  std::vector<std::string> player_targets() const {
    // The login and the mapping documents go to the same server, so the targets are filtered by
    // the "/gamer/" part of the path.
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) {
      if (request.target.find("/gamer/") != std::string::npos) targets.push_back(request.target);
    }
    return targets;
  }

  // GoogleTest builds a new fixture for each test, so no request or file carries over between
  // tests.
  FakeServer server_;
  TempDir dir_;
};

TEST_F(PlayerNames, BlanksAroundAGivenOrTypedNameAreNotSent) {
  // The number sign is percent-encoded in a path: Name#1 is asked for as Name%231.
  server_.on(stats_path("mw", "uno", "mp", "Name%231"), FakeResponse::json(success("{}")));
  server_.on(matches_path("mw", "uno", "mp", "Name%231"),
             FakeResponse::json(success(R"({"matches":[]})")));
  // The first run gets the name as an argument with a space before and a tab after it; the second
  // gets no arguments and reads it from standard input, line end included.
  for (const auto& [arguments, input] :
       {std::pair<std::vector<std::string>, std::string>{{"-p", " Name#1\t "}, ""},
        {{}, "  Name#1 \n"}}) {
    const RunResult result = run(arguments, input);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  // A blank that was kept would show up encoded, a space as %20 and a tab as %09.
  for (const std::string& target : player_targets()) {
    EXPECT_EQ(target.find("%20"), std::string::npos) << target;
    EXPECT_EQ(target.find("%09"), std::string::npos) << target;
  }
  // Two runs with one stats and one matches request each make 4. The count also keeps the loop
  // above from passing on an empty list.
  EXPECT_EQ(player_targets().size(), 4u);
}

// Both the stats and the matches are refused, so a hint given per refused data set would appear
// twice.
TEST_F(PlayerNames, ANameWithoutNumberNotFoundOnActivisionHintsAtTheNetworkOnce) {
  server_.on(stats_path("mw", "uno", "wz", "Kaida_Vx"), FakeResponse::json(kNotFound));
  server_.on(matches_path("mw", "uno", "wz", "Kaida_Vx"), FakeResponse::json(kNotFound));
  const RunResult result = run({"--title", "wz", "-p", "Kaida_Vx"});
  EXPECT_EQ(result.exit_code, 1);
  const std::string hint =
      "hint: Kaida_Vx has no #number, so it is no Activision ID; for a PlayStation, Xbox or "
      "Battle.net name add --network psn, xbl or battle\n";
  // The second search starts one character past the first hit, so it finds only a further copy of
  // the hint.
  const std::size_t at = result.err.find(hint);
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(hint, at + 1), std::string::npos) << result.err;
}

// Without --title the paths carry mp. Both answers are successes, so the empty match list alone
// brings the hint and the exit status stays 0.
TEST_F(PlayerNames, NoMultiplayerMatchOnAConsoleNetworkHintsAtWarzone) {
  server_.on(stats_path("mw", "psn", "mp", "Kaida_Vx"), FakeResponse::json(success("{}")));
  server_.on(matches_path("mw", "psn", "mp", "Kaida_Vx"),
             FakeResponse::json(success(R"({"matches":[]})")));
  const RunResult result = run({"--network", "psn", "-p", "Kaida_Vx"});
  EXPECT_EQ(result.exit_code, 0);
  // Comparing the whole error output also proves that nothing else was printed.
  EXPECT_EQ(result.err,
            "hint: the match history of Kaida_Vx holds no Modern Warfare multiplayer match; for "
            "Warzone add --title wz\n");
}

// Same network and same empty list as in the test before; only the title differs, wz for mp.
TEST_F(PlayerNames, AnEmptyWarzoneHistoryOnAConsoleNetworkGetsNoHint) {
  server_.on(stats_path("mw", "psn", "wz", "Kaida_Vx"), FakeResponse::json(success("{}")));
  server_.on(matches_path("mw", "psn", "wz", "Kaida_Vx"),
             FakeResponse::json(success(R"({"matches":[]})")));
  // A Warzone history without matches on a console network: nothing to suggest.
  const RunResult result = run({"--network", "psn", "--title", "wz", "-p", "Kaida_Vx"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
