// Runs the installed-package examples (examples/) against a fake API and
// checks what they print and what they ask for. titles_side_by_side comes from
// the environment variable VELMORA_EXAMPLE_BINARY, the others from the folder
// VELMORA_EXAMPLES_DIR; install_and_run_example.cmake builds them against an
// installation of velmora.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::RecordedRequest;
using velmora::testing::RunResult;

// The last path segment of kLogin repeats this value, so the two must change together. The tests
// pipe it to the programs on standard input.
constexpr const char* kCookie = "example-cookie";
// The '#' has to arrive percent-encoded: stats_target spells this same name as Name%231234567, so
// a change here needs one there.
constexpr const char* kGamertag = "Name#1234567";
const std::string kLogin = "/api/papi-client/crm/cod/v2/identities/example-cookie";
// Long enough that requests made one after another could not all arrive
// within it, short enough to keep the test quick.
constexpr std::chrono::milliseconds kAnswerDelay{2000};

// Builds the exact request target under which a statistics answer is registered and later counted.
// Only the title and the type vary: ("mw", "wz") gives
// /api/papi-client/stats/cod/v1/title/mw/platform/uno/gamer/Name%231234567/profile/type/wz.
std::string stats_target(const std::string& game, const std::string& type) {
  return "/api/papi-client/stats/cod/v1/title/" + game + "/platform/uno/gamer/Name%231234567/" +
         "profile/type/" + type;
}

// The ratio is passed as text so that it enters the JSON digit for digit; std::to_string on a
// double would turn 1.126 into 1.126000. The five closing braces end properties, all, lifetime,
// data and the outer object.
std::string profile(int level, int kills, const std::string& kd_ratio, int seconds) {
  return R"({"status":"success","data":{"level":)" + std::to_string(level) +
         R"(,"lifetime":{"all":{"properties":{"kills":)" + std::to_string(kills) +
         R"(,"kdRatio":)" + kd_ratio + R"(,"timePlayedTotal":)" + std::to_string(seconds) + "}}}}}";
}

// One title as the example prints it and as the fake API answers for it.
struct TitleCase {
  std::string name;
  std::string target;
  FakeResponse answer;
  // Holds no line break; the tests append one when they join the lines into the whole expected
  // output.
  std::string expected_line;
};

// The order counts twice: expected output is joined in this order, and one test takes element 0 to
// be Modern Warfare. The figures pin the formatting: 1729887 s is 480.52 hours and must print as
// 480, so hours are cut off, not rounded, while the ratio 1.126 is rounded to 1.13 and 1.5 is
// padded to 1.50. Cold War fails by HTTP status, Vanguard by an error inside the JSON body. Modern
// Warfare and Warzone share the title mw and differ only in the type.
std::vector<TitleCase> title_cases() {
  return {
      {"Modern Warfare", stats_target("mw", "mp"),
       FakeResponse::json(profile(155, 34673, "1.126", 1729887)),
       "Modern Warfare     level 155, 34673 kills, K/D 1.13, 480 hours played"},
      {"Modern Warfare II", stats_target("mw2", "mp"),
       FakeResponse::json(profile(42, 5120, "0.97", 360000)),
       "Modern Warfare II  level 42, 5120 kills, K/D 0.97, 100 hours played"},
      {"Cold War", stats_target("cw", "mp"), FakeResponse::json("{}").with_status(404, "Not Found"),
       "Cold War           error: Not Found"},
      {"Vanguard", stats_target("vg", "mp"),
       FakeResponse::json(
           R"({"status":"error","data":{"message":"Not permitted: user not found"}})"),
       "Vanguard           error: Not permitted: user not found"},
      {"Warzone", stats_target("mw", "wz"), FakeResponse::json(profile(155, 9001, "1.5", 72000)),
       "Warzone            level 155, 9001 kills, K/D 1.50, 20 hours played"},
  };
}

// GoogleTest builds a new fixture for each test, so the server's handlers, counts and recorded
// requests never carry over from one test to the next.
class TitlesSideBySide : public ::testing::Test {
 protected:
  TitlesSideBySide() {
    for (const char* document : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
      server_.on(std::string("/mappings/") + document, FakeResponse::json("{}"));
    }
  }

  // Runs the program as a child process in the temporary directory, with the environment sending
  // its API and mapping requests to server_. The input becomes its standard input. A missing
  // variable throws, which GoogleTest reports as a failure of the running test.
  RunResult run_example(const std::vector<std::string>& arguments, const std::string& input) {
    const char* example = std::getenv("VELMORA_EXAMPLE_BINARY");
    if (example == nullptr) throw std::runtime_error("VELMORA_EXAMPLE_BINARY is not set");
    return velmora::testing::run_program(
        example, arguments, directory_.path(), input,
        {{"VELMORA_API_ORIGIN", server_.origin()},
         {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
         {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}});
  }

  // Includes the requests for mapping documents, so comparing the whole list also shows that none
  // of those were made.
  std::vector<std::string> targets() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server_.requests()) targets.push_back(request.target);
    return targets;
  }

  // The connections that carried the login and the titles.
  std::set<std::size_t> api_connections() const {
    // A set, so several requests on one connection count once and its size is the number of
    // distinct connections. Requests under /mappings/ are left out by the prefix check below.
    std::set<std::size_t> connections;
    for (const RecordedRequest& request : server_.requests()) {
      if (request.target.starts_with("/api/")) connections.insert(request.connection);
    }
    return connections;
  }

  FakeServer server_;
  velmora::testing::TempDir directory_;
};

TEST_F(TitlesSideBySide, FetchesTheTitlesConcurrentlyAndPrintsOneLineEach) {
  server_.on(kLogin, FakeResponse::json(R"({"status":"success","data":{}})"));
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  std::string expected_out = "Logged in; fetching 5 titles side by side.\n";
  // The title cases live only as long as this loop, but the handlers run later, during
  // run_example. Each handler therefore keeps its own copy of the answer, and refers only to mutex
  // and arrivals, which last until the end of the test.
  for (TitleCase& title : title_cases()) {
    title.answer.head_delay = kAnswerDelay;
    server_.on(title.target, [&, answer = title.answer](const RecordedRequest&) {
      // Requests that overlap may be handled on different threads, so the shared vector is
      // guarded. The time is taken before the handler hands over the answer, and with it the
      // delay, so it marks the arrival and not the reply.
      std::lock_guard lock(mutex);
      arrivals.push_back(Clock::now());
      return answer;
    });
    // Lines are expected in list order, whichever answer arrives first.
    expected_out += title.expected_line + "\n";
  }

  const RunResult result = run_example({kGamertag}, std::string(kCookie) + "\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(result.err, "");

  // Calling front() on an empty vector is undefined, so the test must stop here if nothing was
  // requested.
  ASSERT_FALSE(targets().empty());
  EXPECT_EQ(targets().front(), kLogin);
  for (const TitleCase& title : title_cases()) {
    // Exactly one request each also means that the 404 and the error body did not lead to a second
    // attempt.
    EXPECT_EQ(server_.count(title.target), 1u) << title.name;
  }
  // Every title was asked for before the first answer came back: the requests
  // ran side by side, not one after another.
  std::lock_guard lock(mutex);
  // Has to come before the dereference below: for an empty range minmax_element returns end
  // iterators.
  ASSERT_EQ(arrivals.size(), title_cases().size());
  const auto [first, last] = std::minmax_element(arrivals.begin(), arrivals.end());
  // Asked one after another, each request would wait at least 2000 ms for the answer before it,
  // putting the first and the fifth at least 8000 ms apart.
  EXPECT_LT(*last - *first, kAnswerDelay);
  // Side by side they needed five connections; the login's was one of them.
  EXPECT_EQ(api_connections().size(), title_cases().size());
}

TEST_F(TitlesSideBySide, TitleAskedToWaitIsAskedAgainAndTheWaitIsShown) {
  server_.on(kLogin, FakeResponse::json(R"({"status":"success","data":{}})"));
  std::string expected_out = "Logged in; fetching 5 titles side by side.\n";
  // Kept in a variable because the first case is needed again after the loop.
  const std::vector<TitleCase> cases = title_cases();
  for (const TitleCase& title : cases) {
    server_.on(title.target, title.answer);
    expected_out += title.expected_line + "\n";
  }
  // Modern Warfare's first request is answered with a rate limit.
  auto asked = std::make_shared<std::size_t>(0);
  // Registered after the loop on purpose: the test relies on this handler taking the place of the
  // plain answer set there for the same target. The counter sits behind a shared pointer because a
  // lambda that is not mutable cannot change a value it captured by copy.
  server_.on(cases[0].target, [asked, answer = cases[0].answer](const RecordedRequest&) {
    // The first call sees 0, raises the count to 1 and falls through to the 429; the second sees 1
    // and gets the real answer.
    if ((*asked)++ > 0) return answer;
    return FakeResponse::json("{}")
        .with_status(429, "Too Many Requests")
        .with_header("Retry-After", "1");
  });

  const RunResult result = run_example({kGamertag}, std::string(kCookie) + "\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The same text as in a run without a wait: the notice may appear only on standard error.
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(result.err, "titles_side_by_side: 127.0.0.1:" + std::to_string(server_.port()) +
                            " answered 429; asking again in 1 s\n");
  // The refused request and its one repeat.
  EXPECT_EQ(server_.count(cases[0].target), 2u);
}

TEST_F(TitlesSideBySide, RejectedCookieEndsTheRunBeforeAnyTitleIsAsked) {
  server_.on(kLogin,
             FakeResponse::json(
                 R"({"status":"error","data":{"message":"Not permitted: not authenticated"}})"));
  const RunResult result = run_example({kGamertag}, std::string(kCookie) + "\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("titles_side_by_side: Token is invalid"), std::string::npos)
      << result.err;
  // Comparing the whole list rules out title requests, a second login and requests for mapping
  // documents alike.
  EXPECT_EQ(targets(), std::vector<std::string>{kLogin});
}

// Covers two separate mistakes, a missing argument and an empty standard input. Both must give
// exit code 2, unlike the 1 of a refused cookie, and both must be noticed before anything is sent.
TEST_F(TitlesSideBySide, WrongArgumentsPrintTheUsage) {
  RunResult result = run_example({}, std::string(kCookie) + "\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("usage: titles_side_by_side GAMERTAG"), std::string::npos);
  result = run_example({kGamertag}, "");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("no ACT_SSO_COOKIE on standard input"), std::string::npos);
  EXPECT_TRUE(targets().empty());
}

// The programs of the guide to velmora::Client, run as a user would.
class ClientExamples : public ::testing::Test {
 protected:
  ClientExamples() {
    for (const char* document : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
      server_.on(std::string("/mappings/") + document, FakeResponse::json("{}"));
    }
  }

  // Differs from the other fixture's helper in that the variable names a folder, to which the
  // program's name is appended.
  RunResult run_example(const std::string& name, const std::vector<std::string>& arguments,
                        const std::string& input) {
    const char* folder = std::getenv("VELMORA_EXAMPLES_DIR");
    if (folder == nullptr) throw std::runtime_error("VELMORA_EXAMPLES_DIR is not set");
    return velmora::testing::run_program(
        std::filesystem::path(folder) / name, arguments, directory_.path(), input,
        {{"VELMORA_API_ORIGIN", server_.origin()},
         {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
         {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}});
  }

  // The server's address as the programs write it in their messages. The port belongs to the
  // running server, so the text is put together at run time.
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  FakeServer server_;
  velmora::testing::TempDir directory_;
};

TEST_F(ClientExamples, BlockingProgramAsksAgainAfterA503AndPrintsTheStatistics) {
  server_.on(kLogin, FakeResponse::json(R"({"status":"success","data":{}})"));
  auto asked = std::make_shared<std::size_t>(0);
  // The first request finds the count at 0 and gets the 503, later ones get the profile. The count
  // of 2 checked at the end shows that the program stopped asking once it had an answer.
  server_.on(stats_target("mw", "mp"), [asked](const RecordedRequest&) {
    if ((*asked)++ == 0) return FakeResponse::json("{}").with_status(503, "Service Unavailable");
    return FakeResponse::json(profile(155, 34673, "1.126", 1729887));
  });
  const RunResult result = run_example("client_blocking", {kGamertag}, std::string(kCookie) + "\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "level 155, 34673 kills\n");
  EXPECT_EQ(result.err,
            "client_blocking: HTTP 503 Service Unavailable from " + host() + "; trying again\n");
  EXPECT_EQ(server_.count(stats_target("mw", "mp")), 2u);
}

struct FailureCase {
  // Also becomes the last part of the test's name, so it must be unique among the cases and
  // contain only letters, digits and underscores, as GoogleTest demands.
  const char* name;
  FakeResponse login;
  FakeResponse statistics;
  std::string expected_error;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one inherited through ClientExamples.
class BlockingFailures : public ClientExamples,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BlockingFailures, EachKindIsToldApartWithoutReadingMessages) {
  server_.on(kLogin, GetParam().login);
  server_.on(stats_target("mw", "mp"), GetParam().statistics);
  const RunResult result = run_example("client_blocking", {kGamertag}, std::string(kCookie) + "\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  // Standard error is compared whole, so a notice about trying again would fail the case too.
  EXPECT_EQ(result.err, GetParam().expected_error);
}

// Serves as the login answer in the cases whose failure comes from the statistics request, and
// fills the statistics slot in the case where the login itself is refused.
const FakeResponse kLoggedIn = FakeResponse::json(R"({"status":"success","data":{}})");

// The refused cookie's answer carries no message, so the program has to recognise it without one.
// The 300 s of the rate limit must be reported and not waited out, whereas the text of the API
// error is passed through to the user.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockingFailures,
    ::testing::Values(
        FailureCase{"refused_cookie", FakeResponse::json(R"({"status":"error","data":{}})"),
                    kLoggedIn,
                    "client_blocking: the cookie was refused; copy a fresh ACT_SSO_COOKIE\n"},
        FailureCase{"rate_limited", kLoggedIn,
                    FakeResponse::json("{}")
                        .with_status(429, "Too Many Requests")
                        .with_header("Retry-After", "300"),
                    "client_blocking: rate limited; try again in 300 s\n"},
        FailureCase{
            "api_error", kLoggedIn,
            FakeResponse::json(
                R"({"status":"error","data":{"message":"Not permitted: user not found"}})"),
            "client_blocking: the API answered with an error: Not permitted: user not found\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ClientExamples, CancelledCallEndsAtTheCallersDeadline) {
  server_.on(kLogin, FakeResponse::json(R"({"status":"success","data":{}})"));
  FakeResponse slow = FakeResponse::json(profile(1, 1, "1.0", 1));
  slow.head_delay = std::chrono::seconds(5);
  server_.on(stats_target("mw", "mp"), slow);
  // Taken before the program starts, so the measured time includes its start-up and the login as
  // well as the 300 ms deadline. The limit of 4500 ms leaves ample room for those, yet stays below
  // the 5 s for which the answer is held back.
  const auto started = Clock::now();
  const RunResult result =
      run_example("client_cancellation", {kGamertag, "300"}, std::string(kCookie) + "\n");
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_EQ(result.out, "gave up after 300 ms\n");
  // The program did not wait for the answer (nor for a time limit).
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(4500));
}

// Counterpart of the cancelled call: the answer comes without delay and the deadline is 5000 ms,
// so the same program must print the status from the answer and exit with 0.
TEST_F(ClientExamples, CallBeforeTheDeadlineGivesItsAnswer) {
  server_.on(kLogin, FakeResponse::json(R"({"status":"success","data":{}})"));
  server_.on(stats_target("mw", "mp"), FakeResponse::json(profile(1, 1, "1.0", 1)));
  const RunResult result =
      run_example("client_cancellation", {kGamertag, "5000"}, std::string(kCookie) + "\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "answered in time (within the deadline): \"success\"\n");
}

// The program is given no gamertag, so each username in the second request can only come from the
// identities returned for that cookie. Different amounts make swapped accounts visible.
TEST_F(ClientExamples, TwoClientsEachGetTheirOwnAccountsAnswer) {
  const std::vector<std::pair<std::string, std::string>> accounts = {{"first-cookie", "Ann#1"},
                                                                     {"second-cookie", "Ben#2"}};
  int points = 100;
  for (const auto& [cookie, username] : accounts) {
    server_.on("/api/papi-client/crm/cod/v2/identities/" + cookie,
               FakeResponse::json(R"({"status":"success","data":{"titleIdentities":[)"
                                  R"({"platform":"battle","username":")" +
                                  username + R"("}]}})"));
    // Works only for names with three characters before the '#': "Ann#1" is split into "Ann" and
    // "1" and becomes "Ann%231".
    const std::string encoded = username.substr(0, 3) + "%23" + username.substr(4);
    server_.on(
        "/api/papi-client/inventory/v1/title/mw/platform/battle/gamer/" + encoded + "/currency",
        FakeResponse::json(R"({"status":"success","data":{"points":)" + std::to_string(points) +
                           "}}"));
    // The first account gets 100 points and the second 250, matching the two lines expected below.
    points += 150;
  }
  // One cookie per line; their order decides which is account 1 and which is account 2.
  const RunResult result = run_example("several_clients", {}, "first-cookie\nsecond-cookie\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "account 1: 100 COD Points\naccount 2: 250 COD Points\n");
}

}  // namespace
