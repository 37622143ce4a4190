// End-to-end tests of a fetch whose requests are in flight together: what the
// run shows and saves is that of one request at a time, over a few kept
// connections, polite when the server asks it to wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/terminal.hpp"
#include "tests/support/test_certificates.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::kApiPrefix;
using velmora::testing::kCodPointsPath;
using velmora::testing::kConnectedAccountsPath;
using velmora::testing::kEventFeedPath;
using velmora::testing::kFriendFeedPath;
using velmora::testing::kLoginPath;
using velmora::testing::kMapsPath;
using velmora::testing::kMatchesPath;
using velmora::testing::kSeasonLootPath;
using velmora::testing::kSettingsPath;
using velmora::testing::kStatsPath;
using velmora::testing::kUserInfo;
using velmora::testing::read_file;
using velmora::testing::RecordedRequest;
using velmora::testing::RunResult;
using velmora::testing::success;
using velmora::testing::TempDir;
using velmora::testing::write_file;
using Environment = std::map<std::string, std::string>;

// Every request of -a with userInfo.json after the login, in the order of one
// at a time (the logged-in identities share the login's path).
const std::vector<std::string> kAllStatsTargets = {
    kStatsPath,     kMatchesPath,   kSeasonLootPath,
    kLoginPath,     kMapsPath,      kFriendFeedPath,
    kEventFeedPath, kCodPointsPath, kConnectedAccountsPath,
    kSettingsPath};

FakeResponse too_many_requests(const char* retry_after) {
  FakeResponse answer = FakeResponse::json("{}").with_status(429, "Too Many Requests");
  if (retry_after != nullptr) answer.with_header("Retry-After", retry_after);
  return answer;
}

// Makes `server` answer the login and every data set of -a; the earlier data
// sets answer later, so that requests in flight together end in another order
// than they started.
void answer_every_data_set(FakeServer& server) {
  server.on(kLoginPath, FakeResponse::json(success("{}")));
  const std::vector<std::pair<std::string, std::string>> answers = {
      {kStatsPath, R"({"lifetime":{"kills":12}})"}, {kMatchesPath, R"({"summary":{}})"},
      {kSeasonLootPath, R"({"tiers":[1,2]})"},      {kMapsPath, R"({"maps":[]})"},
      {kFriendFeedPath, R"({"events":[]})"},        {kEventFeedPath, R"({"events":[1]})"},
      {kCodPointsPath, R"({"codPoints":500})"},     {kConnectedAccountsPath, R"({"accounts":[]})"},
      {kSettingsPath, R"({"settings":{}})"}};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    FakeResponse answer = FakeResponse::json(success(answers[i].second));
    answer.head_delay = std::chrono::milliseconds(20 * static_cast<int>(answers.size() - i));
    server.on(answers[i].first, answer);
  }
}

// A fetch in a scratch directory with a stored cookie against a fake API.
class ParallelFetch : public ::testing::Test {
 protected:
  ParallelFetch() { answer_every_data_set(server_); }

  // Runs the tool in `directory` (the fixture's own by default) with a stored
  // cookie, against the fake API.
  RunResult run(const std::vector<std::string>& arguments, const Environment& extra = {},
                const fs::path* directory = nullptr) {
    const fs::path& where = directory != nullptr ? *directory : dir_.path();
    write_file(where / "cookie.txt", "COOKIE");
    fs::permissions(where / "cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
    return velmora::testing::run_binary(arguments, where, "", environment(extra));
  }

  Environment environment(const Environment& extra) const {
    Environment variables = {
        {"VELMORA_API_ORIGIN", server_.origin()},
        // The shipped mapping documents: the API's requests alone go to the server.
        {"VELMORA_MAPPINGS_URL", ""},
        {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}};
    for (const auto& [name, value] : extra) variables[name] = value;
    return variables;
  }

  // The API's requests received since the `from`-th one of the server.
  std::vector<RecordedRequest> api_requests(std::size_t from = 0) const {
    std::vector<RecordedRequest> requests;
    const std::vector<RecordedRequest> all = server_.requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].target.starts_with(kApiPrefix)) requests.push_back(all[i]);
    }
    return requests;
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  FakeServer server_;
  TempDir dir_;
};

// Everything a run left in a directory's stats/: each file's name and content.
std::map<std::string, std::string> stats_contents(const fs::path& directory) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : velmora::testing::data_files(directory / "stats")) {
    const fs::path file = directory / "stats" / name;
    contents[name] = fs::is_regular_file(file) ? read_file(file) : "<not a file>";
  }
  return contents;
}

TEST_F(ParallelFetch, AllStatsTakesAFewKeptConnectionsNotOneEach) {
  write_file(path("userInfo.json"), kUserInfo);
  const RunResult result = run({"-a", "-p", "Name#1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(api_requests().size(), 11u);
  // At most one per request in flight (six by default), the first of them the
  // login's.
  EXPECT_LE(server_.connections(), 6u);
  EXPECT_GE(server_.connections(), 2u);
}

TEST_F(ParallelFetch, LimitOfOneSendsTheRequestsInTheirOrderOnOneKeptConnection) {
  write_file(path("userInfo.json"), kUserInfo);
  const RunResult result = run({"-a", "-p", "Name#1"}, {{"VELMORA_PARALLEL_REQUESTS", "1"}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::vector<RecordedRequest> requests = api_requests();
  ASSERT_EQ(requests.size(), 1 + kAllStatsTargets.size());
  EXPECT_EQ(requests[0].target, kLoginPath);
  for (std::size_t i = 0; i < kAllStatsTargets.size(); ++i) {
    const RecordedRequest& request = requests[i + 1];
    EXPECT_EQ(request.target, kAllStatsTargets[i]) << i;
    // The login's connection carries them all, so each went out once the one
    // before it was answered.
    EXPECT_EQ(request.connection, requests[0].connection) << i;
    EXPECT_EQ(request.earlier_on_connection, i + 1) << i;
  }
  EXPECT_EQ(server_.connections(), 1u);
}

// A scenario of a fetch that the limits must not change.
struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  // Changes the answers of the server and the files of a fresh directory.
  std::function<void(FakeServer&, const fs::path&)> prepare;
  // What the run ends with at any limit: its exit status and the entries of stats/.
  int exit_code;
  std::size_t entries;
  // What it prints on standard output (the cookie is stored, the player given).
  std::string out = "";
};

TEST_F(ParallelFetch, FilesAndOutputAreTheSameWhateverTheLimit) {
  const auto html = FakeResponse::json("<p>").with_header("Content-Type", "text/html");
  const std::vector<std::string> all = {"-a", "-p", "Name#1"};
  // Each flagged data set is saved at its turn, before the next one's answer is taken.
  const std::vector<std::string> flags = {"-e", "-m", "-id", "-sl", "-p", "Name#1"};
  const std::vector<Scenario> scenarios = {
      {"-a, all answered", all, [](FakeServer&, const fs::path&) {}, 0, 11},
      {"-a, error answers, one over a file with data", all,
       [](FakeServer& server, const fs::path& directory) {
         write_file(directory / "stats/map_list.json", success(R"({"maps":["old"]})"));
         server.on(kMapsPath, FakeResponse::json("{}").with_status(404, "Not Found"));
         server.on(kStatsPath, FakeResponse::json("{}").with_status(500, "Internal Server Error"));
         server.on(kCodPointsPath,
                   FakeResponse::json(R"({"status":"error","data":{"message":"Not permitted"}})"));
       },
       1, 11},
      {"-a, a save that fails in the middle", all,
       [](FakeServer&, const fs::path& directory) {
         fs::create_directories(directory / "stats/identities.json");
       },
       1, 5},
      {"-a, a fetch that fails while later ones are answered", all,
       [html](FakeServer& server, const fs::path&) { server.on(kSeasonLootPath, html); }, 1, 0},
      {"-a, a member missing in userInfo.json", all,
       [](FakeServer&, const fs::path& directory) {
         write_file(directory / "userInfo.json",
                    R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"battle"}]})");
       },
       1, 0, "Error: A required field is missing in the data. Details: 'username'\n"},
      {"flags, a save that fails in the middle", flags,
       [](FakeServer&, const fs::path& directory) {
         fs::create_directories(directory / "stats/identities.json");
       },
       1, 2},
      {"flags, a fetch that fails after an error answer", flags,
       [html](FakeServer& server, const fs::path&) {
         server.on(kSeasonLootPath, FakeResponse::json("{}").with_status(404, "Not Found"));
         server.on(kMapsPath, html);
       },
       1, 2},
  };
  for (const Scenario& scenario : scenarios) {
    std::map<std::string, RunResult> results;
    std::map<std::string, std::map<std::string, std::string>> files;
    for (const char* limit : {"1", "4", "16"}) {
      answer_every_data_set(server_);
      TempDir directory;
      write_file(directory.path() / "userInfo.json", kUserInfo);
      scenario.prepare(server_, directory.path());
      results[limit] =
          run(scenario.arguments, {{"VELMORA_PARALLEL_REQUESTS", limit}}, &directory.path());
      files[limit] = stats_contents(directory.path());
    }
    EXPECT_EQ(results["1"].exit_code, scenario.exit_code) << scenario.name << results["1"].err;
    EXPECT_EQ(files["1"].size(), scenario.entries) << scenario.name;
    EXPECT_EQ(results["1"].out, scenario.out) << scenario.name;
    for (const char* limit : {"4", "16"}) {
      EXPECT_EQ(results[limit].exit_code, results["1"].exit_code) << scenario.name << " " << limit;
      EXPECT_EQ(results[limit].out, results["1"].out) << scenario.name << " " << limit;
      EXPECT_EQ(results[limit].err, results["1"].err) << scenario.name << " " << limit;
      EXPECT_EQ(files[limit], files["1"]) << scenario.name << " " << limit;
    }
  }
}

TEST_F(ParallelFetch, RateLimitWaitedOutSavesTheDataAndSaysSoOnATerminal) {
  // The statistics are refused once with "ask again in a second", then answered.
  const auto asked = std::make_shared<std::atomic<int>>(0);
  server_.on(kStatsPath, [asked](const RecordedRequest&) {
    if ((*asked)++ == 0) return too_many_requests("1");
    return FakeResponse::json(success(R"({"lifetime":{"kills":12}})"));
  });
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_NE(read_file(path("stats/stats.json")).find("\"kills\": 12"), std::string::npos);
  EXPECT_EQ(server_.count(kStatsPath), 2u);

  *asked = 0;
  const RunResult shown =
      velmora::testing::run_binary_on_terminal({"-p", "Name#1"}, dir_.path(), "", environment({}));
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.err.find("Waiting 1 s: the server 127.0.0.1:" + std::to_string(server_.port()) +
                           " asks to slow down (HTTP status 429; retry 1 of 2)\n"),
            std::string::npos)
      << shown.err;
}

TEST_F(ParallelFetch, RateLimitBeyondTheRetriesIsTheErrorAnswerItWasWithoutThem) {
  // Three refusals that name a wait, against one that names none (which was
  // never waited out): the same line, the same file, the same exit status.
  struct Case {
    const char* retry_after;
    std::size_t asked;
  };
  std::vector<RunResult> results;
  std::vector<std::string> saved;
  for (const Case& c : {Case{"0", 3}, Case{nullptr, 1}}) {
    fs::remove_all(path("stats"));
    const std::size_t before = server_.count(kStatsPath);
    server_.on(kStatsPath, too_many_requests(c.retry_after));
    results.push_back(run({"-p", "Name#1"}));
    saved.push_back(read_file(path("stats/stats.json")));
    EXPECT_EQ(server_.count(kStatsPath) - before, c.asked);
  }
  EXPECT_EQ(results[0].exit_code, 1);
  EXPECT_EQ(results[0].err,
            "stats/stats.json: the server answered with HTTP error status \"Too Many Requests\"; "
            "saved as an error record\n"
            "velmora-stats: error: 1 data set came back as an error (see above)\n");
  EXPECT_EQ(results[1].exit_code, results[0].exit_code);
  EXPECT_EQ(results[1].err, results[0].err);
  EXPECT_EQ(saved[1], saved[0]);
  EXPECT_NE(read_file(path("stats/match_info.json")).find("\"summary\""), std::string::npos);
}

// A server that lets one request through per second and refuses the others
// with "ask again in a second", as nginx's limit_req does without a burst.
class OneRequestPerSecond : public ParallelFetch,
                            public ::testing::WithParamInterface<std::pair<unsigned, const char*>> {
 protected:
  OneRequestPerSecond() {
    const unsigned refusal = GetParam().first;
    const auto last_let_through =
        std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    for (const std::string& target : kAllStatsTargets) {
      FakeResponse answer = FakeResponse::json(success(R"({"for":")" + target + R"("})"));
      server_.on(target, [answer, refusal, last_let_through](const RecordedRequest&) {
        // Requests are answered one after another on the server's one thread.
        const auto now = std::chrono::steady_clock::now();
        if (*last_let_through && now - **last_let_through < std::chrono::seconds(1)) {
          return FakeResponse::json("{}")
              .with_status(refusal, refusal == 429 ? "Too Many Requests" : "Service Unavailable")
              .with_header("Retry-After", "1");
        }
        *last_let_through = now;
        return answer;
      });
    }
  }
};

TEST_P(OneRequestPerSecond, EveryDataSetIsSavedWhateverTheLimit) {
  write_file(path("userInfo.json"), kUserInfo);
  const char* limit = GetParam().second;
  const RunResult result = run({"-a", "-p", "Name#1"}, {{"VELMORA_PARALLEL_REQUESTS", limit}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::map<std::string, std::string> saved = stats_contents(dir_.path());
  EXPECT_EQ(saved.size(), 11u);
  for (const auto& [name, content] : saved) {
    // The account summary is made from userInfo.json, not asked for.
    if (name == "info.json") continue;
    EXPECT_NE(content.find("\"status\": \"success\""), std::string::npos) << name << content;
  }
}

INSTANTIATE_TEST_SUITE_P(ParallelFetch, OneRequestPerSecond,
                         ::testing::Values(std::pair<unsigned, const char*>{429, "1"},
                                           std::pair<unsigned, const char*>{429, "4"},
                                           std::pair<unsigned, const char*>{429, "16"},
                                           std::pair<unsigned, const char*>{503, "16"}));

TEST_F(ParallelFetch, RateLimitLongerThanARequestWaitsSaysWhatTheServerAskedFor) {
  server_.on(kStatsPath, too_many_requests("120"));
  const RunResult result = run({"-p", "Name#1"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(server_.count(kStatsPath), 1u);
  EXPECT_EQ(result.err,
            "stats/stats.json: the server answered with HTTP error status \"Too Many Requests\" "
            "and asked to wait 120 s, longer than the 60 s a request waits at most, so it was not "
            "waited out; run again later; saved as an error record\n"
            "velmora-stats: error: 1 data set came back as an error (see above)\n");
  EXPECT_EQ(velmora::parse_json(read_file(path("stats/stats.json"))),
            velmora::parse_json(R"({"status":"error","data":{"type":"http_error",)"
                                R"("message":"Too Many Requests","retry_after":120}})"));
}

TEST_F(ParallelFetch, ALimitThatIsNoNumberFailsTheRunBeforeAnythingIsAsked) {
  for (const char* limit : {"", "0", "four", "17"}) {
    const RunResult result = run({"-p", "Name#1"}, {{"VELMORA_PARALLEL_REQUESTS", limit}});
    EXPECT_EQ(result.exit_code, 1) << limit;
    EXPECT_EQ(result.out, "") << limit;
    EXPECT_EQ(result.err,
              std::string("velmora-stats: error: VELMORA_PARALLEL_REQUESTS must be a whole number "
                          "from 1 to 16, not '") +
                  limit + "'\n")
        << limit;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ParallelFetch, ProgressNamesTheRequestsInFlight) {
  write_file(path("userInfo.json"), kUserInfo);
  write_file(path("cookie.txt"), "COOKIE");
  fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  const RunResult result = velmora::testing::run_binary_on_terminal(
      {"-a", "-p", "Name#1"}, dir_.path(), "", environment({}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string& shown = result.err;
  // The earliest request in flight, the one the saves wait for, and how many go with it.
  const std::size_t first =
      shown.find("\r\033[KFetching statistics and 5 more (0 of 10 done)... 0 s");
  EXPECT_NE(first, std::string::npos) << shown;
  const std::size_t last = shown.find(" (9 of 10 done)... ", first);
  EXPECT_NE(last, std::string::npos) << shown;
  EXPECT_LT(last, shown.find("Saved stats/stats.json")) << shown;
}

}  // namespace
