/*
 * Drives facades against a fake server and judges them by the requests and connections it recorded
 * and by what the callers got back. ApiConnections covers the reuse of connections, pending calls
 * side by side on one event loop, and the time limit. ApiRateLimits scripts a series of answers
 * for one path and collects the reported waits, so its tests can compare requests sent, waits
 * announced and the final record.
 */
#include "velmora/api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/fake_server.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/rate_limit.hpp"

namespace {

using velmora::platforms;
using velmora::RateLimitWait;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::login_target;
using velmora::testing::RecordedRequest;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace json = boost::json;

// Written without blanks, as json::serialize prints it, because the tests compare serialized
// records with this text.
constexpr const char* kSuccess = R"({"status":"success","data":{"ok":1}})";

// The endpoint path of ModernWarfare.fullData for an Activision player.
std::string stats_path(const std::string& player) {
  return "/stats/cod/v1/title/mw/platform/uno/gamer/" + player + "/profile/type/mp";
}

// Fetches one player's statistics and notes when it is done.
asio::awaitable<void> fetch_stats(velmora::API& api, std::string player, json::value& record,
                                  std::vector<std::string>& finished) {
  // The coroutine has its own copy of player, but api, record and finished are references and must
  // live until the loop has finished the fetch.
  record = co_await api.ModernWarfare.fullDataAsync(platforms::Activision, player);
  finished.push_back(player);
}

// Only queues the fetch when called outside the running loop; the work happens in io.run(). An
// exception ends up as "<failed>" in the record, so the test fails on its comparison and the other
// fetches go on.
void spawn_fetch(asio::io_context& io, velmora::API& api, const std::string& player,
                 json::value& record, std::vector<std::string>& finished) {
  asio::co_spawn(io, fetch_stats(api, player, record, finished), [&record](std::exception_ptr e) {
    if (e) record = "<failed>";
  });
}

class ApiConnections : public velmora::testing::FakeApiTest {
 protected:
  // The connections that carried API requests (the mapping documents, fetched
  // once per process from their own host, are not the facade's).
  std::size_t api_connections() const {
    // A set, because many requests over one connection must count once.
    std::set<std::size_t> connections;
    for (const RecordedRequest& request : server_.requests()) {
      if (request.target.starts_with(api_target("/"))) connections.insert(request.connection);
    }
    return connections.size();
  }
};

TEST_F(ApiConnections, BlockingCallsOfAFacadeShareOneConnectionWithItsLogin) {
  server_.on(api_target(stats_path("a")), FakeResponse::json(kSuccess));
  api_.login(kGoodCookie);
  // Each blocking call ends before the next begins, so the connection is free again each time.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(json::serialize(api_.ModernWarfare.fullData(platforms::Activision, "a")), kSuccess);
  }
  EXPECT_EQ(api_connections(), 1u);
}

TEST_F(ApiConnections, FacadesKeepConnectionsOfTheirOwn) {
  server_.on(api_target(stats_path("a")), FakeResponse::json(kSuccess));
  api_.login(kGoodCookie);
  // This facade never logs in itself; it can fetch because the login state is shared process-wide.
  velmora::API other;
  api_.ModernWarfare.fullData(platforms::Activision, "a");
  other.ModernWarfare.fullData(platforms::Activision, "a");
  // Another group of the first facade goes over that facade's connection, so the total stays at
  // one per facade.
  api_.Warzone.fullData(platforms::Activision, "a");
  EXPECT_EQ(api_connections(), 2u);
}

TEST_F(ApiConnections, PendingCallsInFlightOnOneLoopShareThePool) {
  for (const char* player : {"a", "b", "c"}) {
    server_.on(api_target(stats_path(player)), FakeResponse::json(kSuccess));
  }
  asio::io_context io;
  asio::co_spawn(io, api_.loginAsync(kGoodCookie), [](std::exception_ptr e) {
    // Rethrowing here makes a failed login leave io.run() and fail the test.
    if (e) std::rethrow_exception(e);
  });
  io.run();
  for (int round = 0; round < 2; ++round) {
    std::vector<json::value> records(3);
    std::vector<std::string> finished;
    spawn_fetch(io, api_, "a", records[0], finished);
    spawn_fetch(io, api_, "b", records[1], finished);
    spawn_fetch(io, api_, "c", records[2], finished);
    // A context that ran out of work is stopped, and run() would return at once without this call.
    // The fetches queued above are kept.
    io.restart();
    io.run();
    for (const json::value& record : records) EXPECT_EQ(json::serialize(record), kSuccess);
  }
  // The login's connection and two more for the first round; the second round
  // found all three open.
  EXPECT_EQ(api_connections(), 3u);
  EXPECT_EQ(server_.count(api_target(stats_path("a"))), 2u);
}

TEST_F(ApiConnections, StalledRequestEndsAtTheTimeLimitWhileOthersOnTheLoopComplete) {
  api_.login(kGoodCookie);
  velmora::internal::set_request_time_limit(2s);
  FakeResponse stalled = FakeResponse::json(kSuccess);
  stalled.head_delay = 30s;
  server_.on(api_target(stats_path("stalled")), stalled);
  for (const char* player : {"a", "b", "c"}) {
    server_.on(api_target(stats_path(player)), FakeResponse::json(kSuccess));
  }
  asio::io_context io;
  std::vector<json::value> records(4);
  std::vector<std::string> finished;
  const auto started = std::chrono::steady_clock::now();
  // Spawned first on purpose: if the loop handled requests one after another, this one would also
  // finish first and the check of finished.back() would fail.
  spawn_fetch(io, api_, "stalled", records[0], finished);
  spawn_fetch(io, api_, "a", records[1], finished);
  spawn_fetch(io, api_, "b", records[2], finished);
  spawn_fetch(io, api_, "c", records[3], finished);
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(json::serialize(records[0]),
            R"({"status":"error","data":{"type":"timeout",)"
            R"("message":"the request did not complete within 2 seconds"}})");
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(json::serialize(records[i]), kSuccess);
  }
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_EQ(finished.size(), 4u);
  EXPECT_EQ(finished.back(), "stalled");
  // At least 2 s shows that the limit was waited out, and less than the server's 30 s delay shows
  // that the limit ended the request, not the late answer.
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 30s);
}

TEST_F(ApiConnections, TimeOutOnAKeptConnectionIsTheRecordAndNotARetry) {
  server_.on(api_target(stats_path("a")), FakeResponse::json(kSuccess));
  FakeResponse stalled = FakeResponse::json(kSuccess);
  stalled.head_delay = 30s;
  server_.on(api_target(stats_path("stalled")), stalled);
  api_.login(kGoodCookie);
  velmora::internal::set_request_time_limit(500ms);
  // This fetch can use the connection the login left open. The count of 1 below shows that a
  // time-out on such a connection does not cause the request to be sent again.
  const json::value record = api_.ModernWarfare.fullData(platforms::Activision, "stalled");
  EXPECT_EQ(record.at("data").at("type"), "timeout");
  EXPECT_EQ(server_.count(api_target(stats_path("stalled"))), 1u);
  // The timed-out connection is not kept; the next request opens another.
  EXPECT_EQ(json::serialize(api_.ModernWarfare.fullData(platforms::Activision, "a")), kSuccess);
  EXPECT_EQ(api_connections(), 2u);
}

class ApiRateLimits : public velmora::testing::FakeApiTest {
 protected:
  // The observer is installed before the login, so waits during a login are collected too; a test
  // that provokes those clears waits_ first.
  void SetUp() override {
    FakeApiTest::SetUp();
    api_.set_rate_limit_observer([this](const RateLimitWait& wait) { waits_.push_back(wait); });
    api_.login(kGoodCookie);
  }

  // Answers the statistics path with `answers` in turn, then with success.
  void answer_in_turn(std::vector<FakeResponse> answers) {
    answers.push_back(FakeResponse::json(kSuccess));
    // The server calls a copy of the handler each time: the count lives outside.
    auto next = std::make_shared<std::size_t>(0);
    server_.on(api_target(stats_path("a")), [answers, next](const RecordedRequest&) {
      // The index stops at the last answer, the success. With one scripted answer the indexes are
      // 0, 1, 1 and so on: limited once, then success for good.
      const std::size_t index = std::min(*next, answers.size() - 1);
      ++*next;
      return answers[index];
    });
  }

  json::value fetch() { return api_.ModernWarfare.fullData(platforms::Activision, "a"); }
  std::size_t sent() const { return server_.count(api_target(stats_path("a"))); }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  // Static, so a server handler can call it without capturing the fixture. An empty retry_after
  // leaves the header out altogether, and the reason phrase matters because it becomes the message
  // of the error record.
  static FakeResponse limited(unsigned status, const std::string& retry_after) {
    const std::string reason = status == 429 ? "Too Many Requests" : "Service Unavailable";
    FakeResponse answer = FakeResponse::json("{}").with_status(status, reason);
    if (!retry_after.empty()) answer.with_header("Retry-After", retry_after);
    return answer;
  }

  std::vector<RateLimitWait> waits_;
};

TEST_F(ApiRateLimits, RetryAfterOneSecondIsWaitedOutAndTheDataReturned) {
  answer_in_turn({limited(429, "1")});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(json::serialize(fetch()), kSuccess);
  // The lower bound shows that the delay was really spent and not just reported to the observer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(sent(), 2u);
  ASSERT_EQ(waits_.size(), 1u);
  EXPECT_EQ(waits_[0].host, host());
  EXPECT_EQ(waits_[0].status, 429u);
  EXPECT_EQ(waits_[0].delay, 1s);
  EXPECT_EQ(waits_[0].retry, 1);
}

TEST_F(ApiRateLimits, ThirdRateLimitAnswerIsTheErrorRecord) {
  // Three limited answers use up the first attempt and both retries, so the success that
  // answer_in_turn appends must stay unreached.
  answer_in_turn({limited(429, "0"), limited(429, "0"), limited(429, "0")});
  EXPECT_EQ(json::serialize(fetch()),
            R"({"status":"error","data":{"type":"http_error","message":"Too Many Requests"}})");
  EXPECT_EQ(sent(), 3u);
  ASSERT_EQ(waits_.size(), 2u);
  EXPECT_EQ(waits_[0].retry, 1);
  EXPECT_EQ(waits_[1].retry, 2);
}

TEST_F(ApiRateLimits, AnswersThatAreNotWaitedOutAreTheErrorRecordAtOnce) {
  struct Case {
    unsigned status;
    std::string retry_after;
  };
  // None of these leads to a wait: the header is missing, is neither a number nor a date, or asks
  // for too long a delay, as 61 seconds and a date in 2100 do.
  for (const Case& c : {Case{503, ""}, Case{429, ""}, Case{429, "soon"}, Case{429, "61"},
                        Case{503, "Fri, 01 Jan 2100 00:00:00 GMT"}}) {
    waits_.clear();
    // The server's count runs on across the cases, so each case is measured by the difference. An
    // unwanted retry would fetch the appended success, which has no "type" in its data.
    const std::size_t before = sent();
    answer_in_turn({limited(c.status, c.retry_after)});
    const json::value record = fetch();
    EXPECT_EQ(record.at("data").at("type"), "http_error") << c.status << " " << c.retry_after;
    EXPECT_EQ(sent() - before, 1u) << c.status << " " << c.retry_after;
    EXPECT_TRUE(waits_.empty()) << c.status << " " << c.retry_after;
  }
}

TEST_F(ApiRateLimits, ServiceUnavailableUntilAPastDateIsAskedAgainAtOnce) {
  answer_in_turn({limited(503, "Sun, 06 Nov 1994 08:49:37 GMT")});
  EXPECT_EQ(json::serialize(fetch()), kSuccess);
  ASSERT_EQ(waits_.size(), 1u);
  EXPECT_EQ(waits_[0].status, 503u);
  // A moment already past gives a delay of zero, not a negative one, and the wait is still
  // reported.
  EXPECT_EQ(waits_[0].delay, 0s);
}

TEST_F(ApiRateLimits, LoginsWaitOutRateLimitsAndTheObserverNeverSeesThePath) {
  // Runs the same exchange through the blocking and the pending form, since both must wait and
  // report alike.
  for (const bool pending : {false, true}) {
    velmora::testing::use_fake_server(server_);
    waits_.clear();
    // The login target is built from this cookie, so finding the cookie in a reported host would
    // mean that part of the path had leaked.
    const std::string cookie = "S3CR3T";
    const std::size_t before = server_.count(login_target(cookie));
    auto answered = std::make_shared<int>(0);
    server_.on(login_target(cookie), [answered](const RecordedRequest&) {
      // The increment comes after the comparison: the first request sees 0 and is limited, the
      // second sees 1 and succeeds. That makes the two requests expected below.
      if ((*answered)++ == 0) return limited(429, "0");
      return FakeResponse::json(R"({"status":"success","data":{}})");
    });
    if (pending) {
      asio::io_context io;
      asio::co_spawn(io, api_.loginAsync(cookie), [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
      io.run();
    } else {
      api_.login(cookie);
    }
    EXPECT_TRUE(velmora::Common::loggedIn()) << "pending: " << pending;
    EXPECT_EQ(server_.count(login_target(cookie)) - before, 2u) << "pending: " << pending;
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0].host, host());
    EXPECT_EQ(waits_[0].host.find(cookie), std::string::npos);
  }
}

TEST_F(ApiRateLimits, ObserverThatThrowsEndsTheRequest) {
  // Replaces the collecting observer from SetUp. The observer is called before the retry is sent,
  // so its exception reaches the caller with only the first request on the server's list.
  api_.set_rate_limit_observer([](const RateLimitWait&) { throw std::runtime_error("stop"); });
  answer_in_turn({limited(429, "0")});
  EXPECT_THROW(fetch(), std::runtime_error);
  EXPECT_EQ(sent(), 1u);
}

}  // namespace
