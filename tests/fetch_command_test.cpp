// End-to-end tests of the default command and its fetch flags against a fake API.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "tests/support/terminal.hpp"
#include "tests/support/test_certificates.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::read_file;
using velmora::testing::RunResult;
using velmora::testing::ServerIdentity;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// Neither prompt ends in a line break, and typed input from a pipe is not echoed, so the tests
// expect prompts that directly follow one another.
constexpr const char* kCookiePrompt = "Please enter your ACT_SSO_COOKIE: ";
constexpr const char* kPlayerPrompt = "Please enter the player's username (with #1234567): ";

using velmora::testing::kCodPointsPath;
using velmora::testing::kConnectedAccountsPath;
using velmora::testing::kEventFeedPath;
using velmora::testing::kFriendFeedPath;
using velmora::testing::kMapsPath;
using velmora::testing::kMatchesPath;
using velmora::testing::kSeasonLootPath;
using velmora::testing::kSettingsPath;
using velmora::testing::kStatsPath;
using velmora::testing::kUserInfo;
using velmora::testing::success;
// A reference to the helper function under a shorter name. The cookie is part of the path it
// returns, so a login with another cookie needs a route of its own.
constexpr auto& login_path = velmora::testing::login_target;

// The requests of one fetch are in flight together and may arrive in any
// order; the order of one after another is tested in parallel_fetch_e2e_test.
std::vector<std::string> sorted(std::vector<std::string> targets) {
  // The vector was passed by value, so the caller's order is kept. Duplicates stay in, so a path
  // that is sent twice has to be expected twice.
  std::sort(targets.begin(), targets.end());
  return targets;
}

// Requests one at a time, as the tool sent them before it had several in flight.
const std::map<std::string, std::string> kOneAtATime = {{"VELMORA_PARALLEL_REQUESTS", "1"}};

// Runs the real binary in a temporary folder against a fake API that answers every data set with
// success. A test changes one answer by calling server_.on again for the same path before it runs
// the tool.
class FetchCommand : public ::testing::Test {
 protected:
  // This identity is accepted because run_against names the matching authority in SSL_CERT_FILE;
  // UnknownCertificateAuthorityFailsTheRun uses the other kind.
  FetchCommand() : server_(ServerIdentity::kTrusted) {
    server_.on(login_path("COOKIE"), FakeResponse::json(success("{}")));
    // Mapping documents that come back as errors are reported on standard error. Empty but valid
    // ones keep it clear for the tests that compare it as a whole.
    velmora::testing::serve_empty_mapping_documents(server_);
    server_.on(kStatsPath, FakeResponse::json(success(R"({"lifetime":{"kills":12}})")));
    server_.on(kMatchesPath, FakeResponse::json(success(R"({"summary":{}})")));
    server_.on(kSeasonLootPath, FakeResponse::json(success(R"({"tiers":[1,2]})")));
    server_.on(kMapsPath, FakeResponse::json(success(R"({"maps":[]})")));
    server_.on(kFriendFeedPath, FakeResponse::json(success(R"({"events":[]})")));
    server_.on(kEventFeedPath, FakeResponse::json(success(R"({"events":[1]})")));
    server_.on(kCodPointsPath, FakeResponse::json(success(R"({"codPoints":500})")));
    server_.on(kConnectedAccountsPath, FakeResponse::json(success(R"({"accounts":[]})")));
    server_.on(kSettingsPath, FakeResponse::json(success(R"({"settings":{}})")));
  }

  RunResult run(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::map<std::string, std::string>& environment = {}) {
    return run_against(server_, arguments, input, environment);
  }

  // Takes the server as an argument so that a test can aim the tool at one other than the
  // fixture's own.
  RunResult run_against(const FakeServer& server, const std::vector<std::string>& arguments,
                        const std::string& input,
                        const std::map<std::string, std::string>& environment = {}) {
    std::map<std::string, std::string> variables = {
        {"VELMORA_API_ORIGIN", server.origin()},
        {"VELMORA_MAPPINGS_URL", server.origin() + "/mappings"},
        {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}};
    // Applied last, so a caller's value replaces a default of the same name.
    for (const auto& [name, value] : environment) variables[name] = value;
    return velmora::testing::run_binary(arguments, dir_.path(), input, variables);
  }

  // Lists what the server has received since the test began, over all runs, so tests that run the
  // tool in a loop remember the earlier count and look only at what follows. Requests for mapping
  // documents are left out, which keeps the lists to the login and the data sets.
  std::vector<std::string> targets() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) {
      if (!request.target.starts_with("/mappings/")) targets.push_back(request.target);
    }
    return targets;
  }

  // Tests compare the whole list, so a file too many fails them just as a missing one does.
  std::vector<std::string> stats_files() const {
    return velmora::testing::data_files(dir_.path() / "stats");
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  FakeServer server_;
  TempDir dir_;
};

TEST_F(FetchCommand, DefaultCommandAsksLogsInAndSavesStatsAndMatches) {
  // Standard input answers the prompts in the order they come: first the cookie, then the player.
  const RunResult result = run({}, "COOKIE\nName#1\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, std::string(kCookiePrompt) + kPlayerPrompt);
  EXPECT_EQ(result.err, "");
  // Stops the test here if requests are missing, because front() on an empty vector is undefined.
  ASSERT_EQ(targets().size(), 3u);
  EXPECT_EQ(targets().front(), login_path("COOKIE"));
  // Only the login has a fixed place. The two data sets are requested together, so they are
  // compared without regard to order.
  EXPECT_EQ(sorted(targets()), sorted({login_path("COOKIE"), kStatsPath, kMatchesPath}));
  EXPECT_EQ(stats_files(), (std::vector<std::string>{"match_info.json", "stats.json"}));
  // The answer arrives as compact JSON and is saved with an indent of four spaces and no line
  // break at the end.
  EXPECT_EQ(read_file(path("stats/stats.json")),
            "{\n    \"status\": \"success\",\n    \"data\": {\n        \"lifetime\": {\n"
            "            \"kills\": 12\n        }\n    }\n}");
  EXPECT_EQ(read_file(path("stats/match_info.json")),
            "{\n    \"status\": \"success\",\n    \"data\": {\n        \"summary\": {}\n    }\n}");
  EXPECT_EQ(read_file(path("cookie.txt")), "COOKIE");
  struct stat info {};
  ASSERT_EQ(::stat(path("cookie.txt").c_str(), &info), 0);
  // The mask drops the file type and keeps the special bits as well as the permissions, so the
  // mode must be exactly 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FetchCommand, MatchHistoryIsSavedWithLabelsAndLocalTimes) {
  // The rifle and the perk have no label and must get one from the mapping documents. The pistol
  // already has "M19", which must survive although the document served below does not know its
  // name.
  server_.on(kMatchesPath,
             FakeResponse::json(success(
                 R"({"matches":[{"utcStartSeconds":1614574800,"player":{"loadouts":[)"
                 R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":null},)"
                 R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"M19"},)"
                 R"("perks":[{"name":"specialty_ghost","label":null}],"extraPerks":[]}]}}]})")));
  server_.on("/mappings/weapon-ids.json", FakeResponse::json(R"({"iw8_ar_mike4":"M4A1"})"));
  server_.on("/mappings/game-modes.json", FakeResponse::json("{}"));
  server_.on("/mappings/perks.json", FakeResponse::json(R"({"specialty_ghost":"Ghost"})"));
  write_file(path("cookie.txt"), "COOKIE");
  // Calls the binary directly to fix the time zone, since the saved time is local: 1614574800 is
  // 05:00:00 on March 1, 2021 in UTC. The mapping address ends in a slash here and has none in
  // run_against; both must lead to the same documents.
  const RunResult result = velmora::testing::run_binary(
      {"-p", "Name#1"}, dir_.path(), "",
      {{"VELMORA_API_ORIGIN", server_.origin()},
       {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings/"},
       {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
       {"TZ", "UTC0"}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string saved = read_file(path("stats/match_info.json"));
  for (const char* piece : {"\"label\": \"M4A1\"", "\"label\": \"M19\"", "\"label\": \"Ghost\"",
                            "\"utcStartDateTime\": \"Monday, March 01, 2021, 05:00:00 AM\""}) {
    EXPECT_NE(saved.find(piece), std::string::npos) << piece << " in\n" << saved;
  }
  // One request for the document is enough for the run.
  EXPECT_EQ(server_.count("/mappings/perks.json"), 1u);
}

TEST_F(FetchCommand, MappingDocumentsThatCameBackAsErrorsAreNamed) {
  // Two of the documents fail with different reasons while game-modes.json still succeeds, so
  // exactly two lines are expected.
  server_.on("/mappings/weapon-ids.json", FakeResponse::json("{}").with_status(404, "Not Found"));
  server_.on("/mappings/perks.json",
             FakeResponse::json("{}").with_status(503, "Service Unavailable"));
  write_file(path("cookie.txt"), "COOKIE");
  // Keeps the warning about a readable cookie file out of standard error, which is compared in
  // full below.
  fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  const RunResult result = run({"-p", "Name#1"});
  // The data sets themselves came: the labels are what is missing.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(stats_files(), (std::vector<std::string>{"match_info.json", "stats.json"}));
  // The lines come in a fixed order, weapon-ids.json before perks.json, and each gives the reason
  // phrase the server sent.
  EXPECT_EQ(result.err,
            "mapping document weapon-ids.json of VELMORA_MAPPINGS_URL: the server answered with "
            "HTTP error status \"Not Found\"; the labels it gives stay null\n"
            "mapping document perks.json of VELMORA_MAPPINGS_URL: the server answered with HTTP "
            "error status \"Service Unavailable\"; the labels it gives stay null\n");
}

TEST_F(FetchCommand, WithoutAMappingHostTheShippedDocumentsGiveTheLabels) {
  // All three labels are null here, so each one that appears in the saved file was filled in by
  // the tool. The start time lies twelve hours after the one in the test above and must be shown
  // as PM.
  server_.on(kMatchesPath,
             FakeResponse::json(success(
                 R"({"matches":[{"utcStartSeconds":1614618000,"player":{"loadouts":[)"
                 R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":null},)"
                 R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":null},)"
                 R"("perks":[{"name":"specialty_ghost","label":null}],"extraPerks":[]}]}}]})")));
  write_file(path("cookie.txt"), "COOKIE");
  // An empty value counts as not set; no mapping route exists on the server either.
  const RunResult result = velmora::testing::run_binary(
      {"-p", "Name#1"}, dir_.path(), "",
      {{"VELMORA_API_ORIGIN", server_.origin()},
       {"VELMORA_MAPPINGS_URL", ""},
       {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
       {"TZ", "UTC0"}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string saved = read_file(path("stats/match_info.json"));
  for (const char* piece : {"\"label\": \"M4A1\"", "\"label\": \"M19\"", "\"label\": \"Ghost\"",
                            "\"utcStartDateTime\": \"Monday, March 01, 2021, 05:00:00 PM\""}) {
    EXPECT_NE(saved.find(piece), std::string::npos) << piece << " in\n" << saved;
  }
  // targets() leaves out the mapping requests, so equal sizes mean that none was sent.
  EXPECT_EQ(targets().size(), server_.requests().size());
}

TEST_F(FetchCommand, ProgressAppearsOnATerminalOnly) {
  write_file(path("cookie.txt"), "COOKIE");
  // Private, as the tool keeps it; otherwise a warning would go to standard error.
  fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  // Shared by both runs, so that the terminal is the only difference between them.
  const std::map<std::string, std::string> environment = {
      {"VELMORA_API_ORIGIN", server_.origin()},
      {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
      {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}};
  // Comes first as the reference: standard error stays empty, and its standard output is what the
  // terminal run must repeat.
  const RunResult on_pipe =
      velmora::testing::run_binary({"-p", "Name#1"}, dir_.path(), "", environment);
  ASSERT_EQ(on_pipe.exit_code, 0) << on_pipe.err;
  EXPECT_EQ(on_pipe.err, "");

  const RunResult on_terminal =
      velmora::testing::run_binary_on_terminal({"-p", "Name#1"}, dir_.path(), "", environment);
  ASSERT_EQ(on_terminal.exit_code, 0) << on_terminal.err;
  EXPECT_EQ(on_terminal.out, on_pipe.out);
  const std::string& shown = on_terminal.err;
  // Returns where the text first occurs, so that two calls can be compared to prove an order. A
  // missing text is reported here together with all that was shown.
  const auto at = [&](const std::string& text) {
    const std::size_t found = shown.find(text);
    EXPECT_NE(found, std::string::npos) << text << " not in\n" << shown;
    return found;
  };
  // The expected byte count is read from the saved file itself, so the line must agree with what
  // is on disk.
  const std::string stats_line = "Saved stats/stats.json (" +
                                 std::to_string(fs::file_size(path("stats/stats.json"))) +
                                 " bytes)\n";
  const std::string matches_line = "Saved stats/match_info.json (" +
                                   std::to_string(fs::file_size(path("stats/match_info.json"))) +
                                   " bytes)\n";
  // A carriage return and the escape sequence that erases to the end of the line come before each
  // status, so it overwrites the last one. Position 0 means nothing was shown before the login.
  EXPECT_EQ(at("\r\033[KLogging in... 0 s"), 0u) << shown;
  // Both requests are in flight at once; the first answer leaves one of them.
  EXPECT_LT(at("Logging in"), at("\r\033[KFetching statistics and 1 more (0 of 2 done)... 0 s"));
  EXPECT_LT(at("Fetching statistics and 1 more"), at(" (1 of 2 done)... "));
  // The status line is erased before a permanent line is printed, otherwise the two would run
  // together.
  EXPECT_LT(at(" (1 of 2 done)... "), at("\r\033[K" + stats_line));
  // The files are reported in their fixed order, whichever answer arrived first.
  EXPECT_LT(at(stats_line), at(matches_line));
  // The status line is gone at the end: nothing follows the last saved file's line.
  EXPECT_TRUE(shown.ends_with("\r\033[K" + matches_line)) << shown;
}

TEST_F(FetchCommand, StoredCookieIsStrippedAndNotAskedFor) {
  // Has blanks, a tab and a Windows line break around the value, as an editor might leave them.
  write_file(path("cookie.txt"), " \tCOOKIE \r\n");
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(targets().front(), login_path("COOKIE"));
  // Stripping applies to the value that is sent; the file itself keeps every byte.
  EXPECT_EQ(read_file(path("cookie.txt")), " \tCOOKIE \r\n");
}

TEST_F(FetchCommand, TypedCookieIsUsedAsTypedFirstAndStrippedLater) {
  // The typed blanks reach the login path as %20, so this form needs its own route beside the
  // fixture's plain one.
  server_.on(login_path("%20COOKIE%20"), FakeResponse::json(success("{}")));
  ASSERT_EQ(run({"-pName#1"}, " COOKIE \n").exit_code, 0);
  // The line break that ended the input is gone, but the blanks are stored.
  EXPECT_EQ(read_file(path("cookie.txt")), " COOKIE ");
  // The second run reads the stored cookie and needs no input. This is where the blanks are
  // stripped.
  ASSERT_EQ(run({"-pName#1"}).exit_code, 0);
  const auto sent = targets();
  EXPECT_EQ(sent[0], login_path("%20COOKIE%20"));
  // The first run sent three requests, the login and two data sets, so index 3 is the login of the
  // second run.
  EXPECT_EQ(sent[3], login_path("COOKIE"));
}

TEST_F(FetchCommand, BlankCookieFileGivesAnEmptyCookie) {
  // A file that exists counts as an answer even when nothing is left after stripping: the tool
  // does not ask, and sends an empty cookie. Blank answers at the prompt are treated differently,
  // see EmptyCookieAnswersAreAskedAgainAndNeverStored.
  write_file(path("cookie.txt"), "  \n");
  server_.on(login_path(""), FakeResponse::json(success("{}")));
  const RunResult result = run({"--player_name=Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(targets().front(), login_path(""));
}

TEST_F(FetchCommand, EmptyPlayerOptionAsksForThePlayer) {
  write_file(path("cookie.txt"), "COOKIE");
  // An option with an empty value counts as not given, so the name is read from standard input.
  // The cookie is already stored, so only the player prompt appears.
  const RunResult result = run({"--player_name="}, "Name#1\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, kPlayerPrompt);
  EXPECT_EQ(server_.count(kStatsPath), 1u);
}

TEST_F(FetchCommand, RejectedCookieFailsAndStaysInItsFile) {
  // The refusal arrives in the JSON body and not as an HTTP error status.
  server_.on(login_path("WRONG"),
             FakeResponse::json(R"({"status":"error","data":{"message":"Not permitted"}})"));
  const RunResult result = run({}, "WRONG\nName#1\n");
  EXPECT_EQ(result.exit_code, 1);
  // The message gives the full path with symbolic links resolved, so the temporary folder has to
  // be resolved in the same way before comparing.
  const std::string cookie_file = (fs::canonical(dir_.path()) / "cookie.txt").string();
  EXPECT_EQ(result.err, "velmora-stats: error: the cookie in " + cookie_file +
                            " was not accepted (Token is invalid): delete " + cookie_file +
                            " and run again to paste a fresh one\n");
  // The cookie was stored before the login and is not removed on failure, which is why the message
  // tells the user to delete the file.
  EXPECT_EQ(read_file(path("cookie.txt")), "WRONG");
  // The folder has been made by the time the login fails, but it holds no data file.
  EXPECT_TRUE(fs::is_directory(path("stats")));
  EXPECT_TRUE(stats_files().empty());
  EXPECT_EQ(targets().size(), 1u);
}

TEST_F(FetchCommand, LoginAnswerWithoutAStatusSaysHowToReplaceTheCookie) {
  // Valid JSON without the expected shape: an array, and an object that has no "status".
  for (const char* answer : {"[1]", "{\"data\":{}}"}) {
    // Without this the second pass would find the cookie stored by the first and not read the one
    // on standard input.
    fs::remove(path("cookie.txt"));
    server_.on(login_path("COOKIE"), FakeResponse::json(answer));
    const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
    EXPECT_EQ(result.exit_code, 1) << answer;
    const std::string cookie_file = (fs::canonical(dir_.path()) / "cookie.txt").string();
    EXPECT_EQ(result.err, "velmora-stats: error: the cookie in " + cookie_file +
                              " was not accepted (the login answer is not a JSON object with a "
                              "\"status\"): delete " +
                              cookie_file + " and run again to paste a fresh one\n")
        << answer;
  }
}

TEST_F(FetchCommand, AServerThatFailsAtTheLoginKeepsTheCookie) {
  // One login answer and the verdict expected for it. A cookie counts as rejected only in the last
  // row, where status 401 comes with a JSON error body. The same 401 with an empty HTML body is a
  // server failure, and so is a 500 whose body is a JSON error.
  struct Case {
    unsigned status;
    const char* reason;
    const char* content_type;
    const char* body;
    const char* shown;     // null: the cookie counts as rejected
    bool for_now = false;  // a refusal for the moment (429, 503) rather than a failure
  };
  // The row below keeps only a pointer into this string, so it has to outlive the loop.
  const std::string html = "<html><body>502 Bad Gateway</body></html>";
  // The row for 503 has no reason phrase, so its text ends after the number, without a pair of
  // empty quotes.
  for (const Case& c : {
           Case{502, "Bad Gateway", "text/html", html.c_str(), R"(HTTP status 502 "Bad Gateway")"},
           Case{404, "Not Found", "text/html", "<html>no</html>", R"(HTTP status 404 "Not Found")"},
           Case{401, "Unauthorized", "text/html", "", R"(HTTP status 401 "Unauthorized")"},
           Case{503, "", "text/html", "busy", "HTTP status 503", true},
           Case{429, "Too Many Requests", "application/json",
                R"({"status":"error","data":{"message":"Too many requests"}})",
                R"(HTTP status 429 "Too Many Requests")", true},
           Case{500, "Internal Server Error", "application/json",
                R"({"status":"error","data":{"message":"oops"}})",
                R"(HTTP status 500 "Internal Server Error")"},
           Case{401, "Unauthorized", "application/json",
                R"({"status":"error","data":{"message":"Not permitted"}})", nullptr},
       }) {
    FakeResponse answer;
    answer.status = c.status;
    answer.reason = c.reason;
    answer.headers = {{"Content-Type", c.content_type}};
    answer.body = c.body;
    server_.on(login_path("COOKIE"), answer);
    // Stored in advance, so no prompt appears and the run starts with the login.
    write_file(path("cookie.txt"), "COOKIE");
    fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
    const RunResult result = run({"-p", "Name#1"});
    EXPECT_EQ(result.exit_code, 1) << c.status;
    const std::string cookie_file = (fs::canonical(dir_.path()) / "cookie.txt").string();
    // The wording tells a refusal for the moment from a failure, though both keep the cookie and
    // advise trying again later.
    const std::string failure =
        c.for_now ? "the server refused the login for now (" : "the server failed at the login (";
    const std::string expected =
        c.shown != nullptr ? "velmora-stats: error: " + failure + std::string(c.shown) +
                                 "); the cookie in " + cookie_file + " was kept: try again later\n"
                           : "velmora-stats: error: the cookie in " + cookie_file +
                                 " was not accepted (Token is invalid): delete " + cookie_file +
                                 " and run again to paste a fresh one\n";
    EXPECT_EQ(result.err, expected) << c.status;
    // Holds for each row, the rejected one included: the tool never deletes the file itself.
    EXPECT_EQ(read_file(path("cookie.txt")), "COOKIE");
  }
}

TEST_F(FetchCommand, AnErrorStatusWithoutReasonPhraseIsNamedByItsNumber) {
  // Only the statistics fail. The match history still succeeds, so the summary line counts one
  // data set.
  server_.on(kStatsPath, FakeResponse::json("{}").with_status(420, ""));
  const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "stats/stats.json: the server answered with HTTP error status 420; saved as an error "
            "record\nvelmora-stats: error: 1 data set came back as an error (see above)\n");
  // The record keeps the reason phrase as sent, and the number beside it.
  EXPECT_EQ(
      velmora::parse_json(read_file(path("stats/stats.json"))),
      velmora::parse_json(
          R"({"status":"error","data":{"type":"http_error","message":"","status_code":420}})"));
}

TEST_F(FetchCommand, EmptyCookieAnswersAreAskedAgainAndNeverStored) {
  // Three answers that come to nothing: an empty line, blanks, and the cookie's name without a
  // value. The tool gives up after the third instead of asking a fourth time.
  const RunResult result = run({"-p", "Name#1"}, "\n  \nACT_SSO_COOKIE=\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, std::string(kCookiePrompt) + kCookiePrompt + kCookiePrompt);
  EXPECT_EQ(result.err,
            "velmora-stats: error: no cookie was entered (asked 3 times); cookie.txt was not "
            "written\n");
  EXPECT_FALSE(fs::exists(path("cookie.txt")));
  // The cookie is settled before anything is sent.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(FetchCommand, PastedCookieWithItsNameKeepsOnlyTheValue) {
  // The empty first line causes a second prompt. From the next answer the surrounding blanks, the
  // name with its equals sign and the closing semicolon are removed, which leaves COOKIE.
  const RunResult result = run({}, "\n ACT_SSO_COOKIE=COOKIE;  \nName#1\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, std::string(kCookiePrompt) + kCookiePrompt + kPlayerPrompt);
  EXPECT_EQ(read_file(path("cookie.txt")), "COOKIE");
  EXPECT_EQ(targets().front(), login_path("COOKIE"));
}

TEST_F(FetchCommand, CookieThatWouldBreakTheHeaderIsRefusedWithoutShowingIt) {
  // In a Cookie header a semicolon separates one pair from the next, so this value would add a
  // second cookie named x. At the very end, as in the test above, a semicolon is merely dropped.
  const RunResult result = run({"-p", "Name#1"}, "SECRET;x=1\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("session cookie"), std::string::npos) << result.err;
  // The refusal must not repeat the value, neither here nor on standard output, because messages
  // end up in logs and screenshots.
  EXPECT_EQ(result.err.find("SECRET"), std::string::npos);
  EXPECT_EQ(result.out.find("SECRET"), std::string::npos);
  EXPECT_TRUE(server_.requests().empty());
}

// Ends in "; " because each test adds what became of the file: saved as an error record, or the
// earlier one kept.
constexpr const char* kNotFoundLine =
    "stats/stats.json: the server answered with HTTP error status \"Not Found\"; check the "
    "player name, its letter case and its #number (Name#1234567); ";

TEST_F(FetchCommand, HttpErrorInAnEmptyFolderIsSavedAsARecordAndFailsTheRun) {
  server_.on(kStatsPath, FakeResponse::json("{}").with_status(404, "Not Found"));
  const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, std::string(kNotFoundLine) +
                            "saved as an error record\n"
                            "velmora-stats: error: 1 data set came back as an error (see above)\n");
  // With a reason phrase the record holds only type and message. The number is added when the
  // phrase is empty, as in the test with status 420.
  EXPECT_EQ(read_file(path("stats/stats.json")),
            "{\n    \"status\": \"error\",\n    \"data\": {\n        \"type\": \"http_error\",\n"
            "        \"message\": \"Not Found\"\n    }\n}");
  // One failed data set does not stop the others from being saved, although the run as a whole
  // fails.
  EXPECT_TRUE(fs::exists(path("stats/match_info.json")));
}

TEST_F(FetchCommand, HttpErrorKeepsAnEarlierFileWithDataAndSavesTheRest) {
  // Compact JSON, unlike the indented form the tool writes, so even a rewrite with the same
  // content would be noticed.
  const std::string good = success(R"({"lifetime":{"kills":99}})");
  write_file(path("stats/stats.json"), good);
  write_file(path("stats/match_info.json"), success("{}"));
  server_.on(kStatsPath, FakeResponse::json("{}").with_status(404, "Not Found"));
  const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, std::string(kNotFoundLine) +
                            "the earlier stats/stats.json with data was kept\n"
                            "velmora-stats: error: 1 data set came back as an error (see above)\n");
  EXPECT_EQ(read_file(path("stats/stats.json")), good);
  // The earlier file had empty data, so "summary" can only come from the new answer: the data set
  // that succeeded was replaced as usual.
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"summary\""), std::string::npos);
}

TEST_F(FetchCommand, ApiErrorsAreReportedOneLineEachAfterEverySave) {
  // An earlier error record is no data to keep; the map list names no player, so no hint.
  write_file(path("stats/map_list.json"), R"({"status":"error","data":{}})");
  // A file that cannot be parsed is no data worth keeping either, so the error record replaces it.
  write_file(path("stats/season_loot.json"), "not JSON");
  // The two failures are of different kinds. This one is an error in the JSON body and shows the
  // API's message; the map list fails by HTTP status and shows the reason phrase.
  server_.on(kSeasonLootPath,
             FakeResponse::json(R"({"status":"error","data":{"message":"Not permitted"}})"));
  server_.on(kMapsPath, FakeResponse::json("{}").with_status(503, "Service Unavailable"));
  const RunResult result = run({"-sl", "-m", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  // The lines follow the order in which the sets are saved, season loot first, and the last line
  // changes to the plural for two.
  EXPECT_EQ(result.err,
            "stats/season_loot.json: the API answered with an error: Not permitted; saved as an "
            "error record\n"
            "stats/map_list.json: the server answered with HTTP error status \"Service "
            "Unavailable\"; saved as an error record\n"
            "velmora-stats: error: 2 data sets came back as errors (see above)\n");
  EXPECT_NE(read_file(path("stats/season_loot.json")).find("Not permitted"), std::string::npos);
  EXPECT_NE(read_file(path("stats/map_list.json")).find("Service Unavailable"), std::string::npos);
}

TEST_F(FetchCommand, HtmlAnswerFailsTheRunBeforeAnyFileIsSaved) {
  FakeResponse page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = "<html>maintenance</html>";
  // An answer that is no JSON at all ends the run, whereas an HTTP error status is turned into a
  // record and the run goes on.
  server_.on(kMatchesPath, page);
  const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "velmora-stats: error: the response is not JSON (content type: text/html)\n");
  // The statistics had a good answer but are not saved either: the default command needs both
  // answers before it writes the first file.
  EXPECT_TRUE(stats_files().empty());
}

TEST_F(FetchCommand, EachFetchFlagSendsItsRequestAndSavesOnlyItsFile) {
  // One flag, the request it should add after the login, and the single file it should leave.
  struct FlagCase {
    const char* flag;
    std::string path;  // empty: the data set is made without a request
    const char* file;
  };
  // The identities are fetched from the login path, so -id sends that path twice. The summary of
  // -i is built from userInfo.json and sends nothing beyond the login.
  const std::vector<FlagCase> cases = {
      {"-sl", kSeasonLootPath, "season_loot.json"},
      {"-id", login_path("COOKIE"), "identities.json"},
      {"-m", kMapsPath, "map_list.json"},
      {"-i", "", "info.json"},
      {"-f", kFriendFeedPath, "friendFeed.json"},
      {"-e", kEventFeedPath, "eventFeed.json"},
      {"-cp", kCodPointsPath, "cp.json"},
      {"-ca", kConnectedAccountsPath, "connectedAccounts.json"},
      {"-s", kSettingsPath, "settings.json"},
  };
  for (const FlagCase& c : cases) {
    // Clears the files of the previous flag, or the check for a single file would see them too.
    // Removing the cookie brings its prompt back for each pass.
    fs::remove_all(path("stats"));
    fs::remove(path("cookie.txt"));
    // Given to each flag, because the account data sets need it and the others are not disturbed
    // by it.
    write_file(path("userInfo.json"), kUserInfo);
    // The server keeps counting over the whole loop, so this marks where the requests of the
    // current run begin.
    const std::size_t before = targets().size();
    // The player prompt is shown whatever the flag, also when it needs no player.
    const RunResult result = run({c.flag}, "COOKIE\nName#1\n");
    EXPECT_EQ(result.exit_code, 0) << c.flag << ": " << result.err;
    EXPECT_EQ(result.out, std::string(kCookiePrompt) + kPlayerPrompt) << c.flag;
    // The order can be compared directly, since at most one request follows the login.
    std::vector<std::string> expected = {login_path("COOKIE")};
    if (!c.path.empty()) expected.push_back(c.path);
    const std::vector<std::string> sent = targets();
    EXPECT_EQ(
        std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
        expected)
        << c.flag;
    EXPECT_EQ(stats_files(), std::vector<std::string>{c.file}) << c.flag;
  }
}

TEST_F(FetchCommand, FlagsFetchInTheirFixedOrderSavingEachAtOnce) {
  // The map list comes after the season loot and cannot be parsed, so what is on disk afterwards
  // shows how far the saving got.
  server_.on(kMapsPath, FakeResponse::json("<html>").with_header("Content-Type", "text/html"));
  // One at a time in the fixed order; together, the files are saved as if so.
  for (const char* limit : {"1", "4"}) {
    fs::remove_all(path("stats"));
    // Marks the start of this pass. The cookie stored by the first pass is still there, so the
    // second one does not read its input.
    const std::size_t before = targets().size();
    // The flags are given in the reverse of the fixed order, to show that their order on the
    // command line does not matter.
    const RunResult result =
        run({"-m", "-sl", "-p", "Name#1"}, "COOKIE\n", {{"VELMORA_PARALLEL_REQUESTS", limit}});
    EXPECT_EQ(result.exit_code, 1) << limit;
    EXPECT_EQ(
        result.err,
        "velmora-stats: error: the response is not valid JSON: invalid JSON at line 1, column 1: "
        "Invalid value.\n")
        << limit;
    const std::vector<std::string> sent = targets();
    const std::vector<std::string> expected = {login_path("COOKIE"), kSeasonLootPath, kMapsPath};
    const std::vector<std::string> run_sent(sent.begin() + static_cast<std::ptrdiff_t>(before),
                                            sent.end());
    // With one request at a time the exact order is required. With up to four in flight only the
    // set of requests is certain.
    EXPECT_EQ(limit == std::string("1") ? run_sent : sorted(run_sent),
              limit == std::string("1") ? expected : sorted(expected))
        << limit;
    // The season loot was saved before the map list failed, under either limit. This differs from
    // the default command and from -a, which save nothing in such a case.
    EXPECT_EQ(stats_files(), std::vector<std::string>{"season_loot.json"}) << limit;
  }
}

TEST_F(FetchCommand, UnknownCertificateAuthorityFailsTheRun) {
  // Its certificate comes from an authority that is not in the file named by SSL_CERT_FILE.
  FakeServer impostor(ServerIdentity::kUnknownAuthority);
  const RunResult result = run_against(impostor, {"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("TLS handshake"), std::string::npos) << result.err;
  // The handshake fails before any HTTP is sent, so the cookie in the login path never leaves the
  // tool.
  EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(FetchCommand, EndOfInputAtAPromptIsAnError) {
  // The input is empty, so it ends at the cookie prompt and there is nothing to store.
  RunResult result = run({});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("standard input ended"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(path("cookie.txt")));

  // Now the input ends one prompt later, at the player's name.
  result = run({}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("standard input ended"), std::string::npos) << result.err;
  // Covers both runs: all prompts must be answered before the login is sent.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(FetchCommand, FileInPlaceOfTheStatsDirectoryFailsTheFirstSave) {
  // A plain file takes the name the folder needs, so no data file can be created under it.
  write_file(path("stats"), "not a directory");
  const RunResult result = run({"-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(read_file(path("stats")), "not a directory");
  // The login and both data sets were requested all the same, since the obstacle only matters once
  // saving begins.
  EXPECT_EQ(targets().size(), 3u);
}

TEST_F(FetchCommand, AllStatsWithUserInfoFetchesElevenSetsThenSavesThemAll) {
  // The presence of this file is what adds the six account data sets to the other five.
  write_file(path("userInfo.json"), kUserInfo);
  const RunResult result = run({"-a", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, kCookiePrompt);
  // The logged-in identities and the login share one path; the summary sends nothing.
  EXPECT_EQ(targets().front(), login_path("COOKIE"));
  // Eleven requests for eleven files, though not one for one: the login makes no file, and
  // info.json needs no request.
  EXPECT_EQ(sorted(targets()),
            sorted({login_path("COOKIE"), kStatsPath, kMatchesPath, kSeasonLootPath,
                    login_path("COOKIE"), kMapsPath, kFriendFeedPath, kEventFeedPath,
                    kCodPointsPath, kConnectedAccountsPath, kSettingsPath}));
  // Listed by name, not in the order of saving, which the next test looks at.
  EXPECT_EQ(stats_files(),
            (std::vector<std::string>{"connectedAccounts.json", "cp.json", "eventFeed.json",
                                      "friendFeed.json", "identities.json", "info.json",
                                      "map_list.json", "match_info.json", "season_loot.json",
                                      "settings.json", "stats.json"}));
  // The summary is put together from userInfo.json alone, which stores this information in a
  // different shape.
  EXPECT_EQ(read_file(path("stats/info.json")),
            "{\n    \"userName\": \"Me\",\n    \"identities\": [\n        {\n"
            "            \"platform\": \"battle\",\n"
            "            \"gamertag\": \"Name#1234567\",\n"
            "            \"accountID\": 7\n        }\n    ]\n}");
  EXPECT_NE(read_file(path("stats/cp.json")).find("\"codPoints\": 500"), std::string::npos);
}

TEST_F(FetchCommand, AllStatsSavesTheMapListBeforeTheIdentities) {
  // A directory in place of identities.json makes that save fail: the files
  // saved before it show the save order.
  write_file(path("userInfo.json"), kUserInfo);
  fs::create_directories(path("stats/identities.json"));
  const RunResult result = run({"-a", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  // All requests were sent before the failing save, so fetching is complete before the first file
  // is written.
  EXPECT_EQ(targets().size(), 11u);
  // The entry identities.json is the directory made above. The other four were saved before it,
  // and none of the account files that come after it appears.
  EXPECT_EQ(stats_files(),
            (std::vector<std::string>{"identities.json", "map_list.json", "match_info.json",
                                      "season_loot.json", "stats.json"}));
}

TEST_F(FetchCommand, AllStatsWithoutUserInfoFetchesFiveSetsAndIgnoresOtherFlags) {
  // -cp is given as well, but no request for it and no cp.json is expected: the command for all
  // sets decides alone what is fetched.
  const RunResult result = run({"-af", "-cp", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string user_info = (fs::canonical(dir_.path()) / "userInfo.json").string();
  // Missing account data is only a notice here, and the run still succeeds. A flag that asks for
  // the summary by itself fails without the file, see AccountFlagFailureKeepsTheEarlierFiles.
  EXPECT_EQ(result.err, "no " + user_info +
                            ": the account data sets are skipped (README, section \"Writing "
                            "userInfo.json\", shows how to write it)\n");
  EXPECT_EQ(targets().front(), login_path("COOKIE"));
  // Six requests for five files, because the login path is used once to log in and once for the
  // identities.
  EXPECT_EQ(sorted(targets()), sorted({login_path("COOKIE"), kStatsPath, kMatchesPath,
                                       kSeasonLootPath, login_path("COOKIE"), kMapsPath}));
  EXPECT_EQ(stats_files(),
            (std::vector<std::string>{"identities.json", "map_list.json", "match_info.json",
                                      "season_loot.json", "stats.json"}));
}

TEST_F(FetchCommand, AllStatsFailureOfTheLastFetchWritesNoFile) {
  // Which path is fetched last depends on userInfo.json: the settings when it exists, the map list
  // when it does not.
  struct Case {
    bool user_info;
    std::string last_path;
  };
  for (const Case& c : {Case{true, kSettingsPath}, Case{false, kMapsPath}}) {
    fs::remove_all(path("stats"));
    // Removed first, because the pass before may have written it.
    fs::remove(path("userInfo.json"));
    if (c.user_info) write_file(path("userInfo.json"), kUserInfo);
    // The broken settings answer stays in place for the second pass, but does no harm there
    // because no account set is requested without userInfo.json.
    server_.on(c.last_path, FakeResponse::json("<p>").with_header("Content-Type", "text/html"));
    const std::size_t asked = server_.count(c.last_path);
    const RunResult result = run({"-a", "-p", "Name#1"}, "COOKIE\n");
    EXPECT_EQ(result.exit_code, 1) << c.last_path;
    // The path was asked exactly once more, so the run did get as far as its last request before
    // it failed.
    EXPECT_EQ(server_.count(c.last_path), asked + 1) << c.last_path;
    // The other answers were good and are still not written: -a saves all its sets or, after such
    // a failure, none.
    EXPECT_TRUE(stats_files().empty()) << c.last_path;
  }
}

TEST_F(FetchCommand, AccountFlagsFetchInTheirFixedOrder) {
  write_file(path("userInfo.json"), kUserInfo);
  // The flags are given in reverse. Limiting the tool to one request at a time makes the order of
  // arrival the order of sending, so it can be compared without sorting.
  const RunResult result =
      run({"-s", "-ca", "-cp", "-e", "-f", "-i", "-id", "-p", "Name#1"}, "COOKIE\n", kOneAtATime);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The second login path is the identities. The summary belongs between them and the friend feed,
  // but leaves no trace here because it sends nothing.
  EXPECT_EQ(targets(), (std::vector<std::string>{login_path("COOKIE"), login_path("COOKIE"),
                                                 kFriendFeedPath, kEventFeedPath, kCodPointsPath,
                                                 kConnectedAccountsPath, kSettingsPath}));
  EXPECT_EQ(stats_files(),
            (std::vector<std::string>{"connectedAccounts.json", "cp.json", "eventFeed.json",
                                      "friendFeed.json", "identities.json", "info.json",
                                      "settings.json"}));
}

TEST_F(FetchCommand, AccountFlagFailureKeepsTheEarlierFiles) {
  // Without userInfo.json the summary cannot be made; the identities came first.
  const RunResult result = run({"-f", "-i", "-id", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("userInfo.json"), std::string::npos) << result.err;
  // The friend feed comes after the summary in the fixed order and is not requested any more.
  EXPECT_EQ(targets(), (std::vector<std::string>{login_path("COOKIE"), login_path("COOKIE")}));
  // The identities stay on disk although the run failed after saving them.
  EXPECT_EQ(stats_files(), std::vector<std::string>{"identities.json"});
}

TEST_F(FetchCommand, MissingMemberInUserInfoIsPrintedThenFailsTheRun) {
  // The only identity has a provider but no "username", which is the member the error must name.
  write_file(path("userInfo.json"),
             R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"battle"}]})");
  const RunResult result = run({"-cp", "-p", "Name#1"}, "COOKIE\n");
  EXPECT_EQ(result.exit_code, 1);
  // The detail is printed on standard output after the prompt, and standard error names the member
  // as well.
  EXPECT_EQ(result.out, std::string(kCookiePrompt) +
                            "Error: A required field is missing in the data. Details: "
                            "'username'\n");
  EXPECT_NE(result.err.find("'username'"), std::string::npos) << result.err;
  // The login has already happened, but the incomplete file stops the run before the request for
  // -cp is sent.
  EXPECT_EQ(targets(), std::vector<std::string>{login_path("COOKIE")});
}

}  // namespace
