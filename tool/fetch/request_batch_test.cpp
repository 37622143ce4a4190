/*
 * Runs request batches on made-up requests, which wait on a timer and then answer or throw, so no
 * test needs a server. Each request writes its start and its end to a shared event list, and the
 * tests compare that list with the exact order that the delays, the limit and the failures should
 * give. The delays are therefore part of each expectation: they decide who ends first, and their
 * gaps must stay wide enough for the timers to fire in that order. A second kind of request also
 * plays the library's part in a rate limit, through the observer that the batch hooks in.
 */
#include "tool/fetch/request_batch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/json.hpp"
#include "velmora/rate_limit.hpp"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace std::chrono_literals;
using velmora::tool::BatchState;
using velmora::tool::PendingRequest;
using velmora::tool::RequestOutcome;
using velmora::tool::run_request_batch;

// A made-up request: waits `delay`, then answers its label or throws.
struct Script {
  std::string label;
  std::chrono::milliseconds delay;
  bool fails = false;
};

// What the requests did, in the order they did it: "+a" when a starts, "-a" when it ends.
using Events = std::vector<std::string>;

// Both parameters are taken by value because the coroutine's body runs only later on the batch's
// loop, when a caller's reference could be gone; the copies live in the coroutine frame.
asio::awaitable<json::value> scripted(Script script, std::shared_ptr<Events> events) {
  events->push_back("+" + script.label);
  asio::steady_timer timer(co_await asio::this_coro::executor, script.delay);
  co_await timer.async_wait(asio::use_awaitable);
  events->push_back("-" + script.label);
  // The end is recorded before the throw, so a failing request still leaves its "-" event.
  if (script.fails) throw std::runtime_error(script.label + " failed");
  co_return json::value(script.label);
}

std::vector<PendingRequest> requests_of(const std::vector<Script>& scripts,
                                        const std::shared_ptr<Events>& events) {
  std::vector<PendingRequest> requests;
  for (const Script& script : scripts) {
    // The captures are copies, since start is called after the scripts passed in may have gone.
    requests.push_back({script.label, [script, events] { return scripted(script, events); }});
  }
  return requests;
}

// The message of a failed outcome, got by throwing the stored exception again. The outcome must
// hold a failure, as std::rethrow_exception may not be given a null pointer.
std::string failure_of(const RequestOutcome& outcome) {
  try {
    std::rethrow_exception(outcome.failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The delays differ on purpose: b takes 1 ms and a 30 ms, so with any overlap b would end before
// a.
TEST(RequestBatch, LimitOfOneRunsTheRequestsOneAfterAnother) {
  const auto events = std::make_shared<Events>();
  const auto outcomes =
      run_request_batch(requests_of({{"a", 30ms}, {"b", 1ms}, {"c", 10ms}}, events), 1, nullptr);
  EXPECT_EQ(*events, (Events{"+a", "-a", "+b", "-b", "+c", "-c"}));
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].answer, json::value("a"));
  EXPECT_EQ(outcomes[1].answer, json::value("b"));
  EXPECT_EQ(outcomes[2].answer, json::value("c"));
}

TEST(RequestBatch, AtMostTheLimitAreInFlightAndOutcomesKeepTheRequestsOrder) {
  const auto events = std::make_shared<Events>();
  std::vector<BatchState> states;
  // By the delays, b ends at about 20 ms, c at 120, d at 121 and a at 200, so a holds one of the
  // two places throughout while the others take turns in the second.
  const auto outcomes =
      run_request_batch(requests_of({{"a", 200ms}, {"b", 20ms}, {"c", 100ms}, {"d", 1ms}}, events),
                        2, [&](const BatchState& state) { states.push_back(state); });
  // b ends first and makes room for c; c ends before a and makes room for d.
  EXPECT_EQ(*events, (Events{"+a", "+b", "-b", "+c", "-c", "+d", "-d", "-a"}));
  // Replays the events as a running count: a start adds one, an end takes one off, and the highest
  // value reached is what the limit has to bound.
  std::size_t in_flight = 0;
  std::size_t most = 0;
  for (const std::string& event : *events) {
    in_flight = event[0] == '+' ? in_flight + 1 : in_flight - 1;
    most = std::max(most, in_flight);
  }
  EXPECT_EQ(most, 2u);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].answer, json::value(std::string(1, static_cast<char>('a' + i))));
  }
  ASSERT_FALSE(states.empty());
  // The batch reports after it has filled its free places, so the first state already shows both a
  // and b.
  EXPECT_EQ(states.front().in_flight, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(states.front().total, 4u);
  EXPECT_TRUE(states.back().in_flight.empty());
  EXPECT_EQ(states.back().ended, 4u);
}

TEST(RequestBatch, AfterAFailureNothingStartsAndLaterRequestsInFlightAreAbandoned) {
  const auto events = std::make_shared<Events>();
  const auto started = std::chrono::steady_clock::now();
  // b fails at about 10 ms, but a comes before it and is still in flight, so the batch goes on
  // until a ends at 50 ms. Only c, after the failure, is left then, and its timer of 10 s is
  // dropped without a "-c" event.
  const auto outcomes = run_request_batch(
      requests_of({{"a", 50ms}, {"b", 10ms, true}, {"c", 10s}, {"d", 1ms}}, events), 3, nullptr);
  // The batch did not wait for c, which came after the failure.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(*events, (Events{"+a", "+b", "+c", "-b", "-a"}));
  EXPECT_EQ(outcomes[0].answer, json::value("a"));
  EXPECT_EQ(failure_of(outcomes[1]), "b failed");
  EXPECT_FALSE(outcomes[2].ended());
  EXPECT_FALSE(outcomes[3].ended());
}

TEST(RequestBatch, TheEarliestFailureInTheRequestsOrderSettlesTheBatch) {
  const auto events = std::make_shared<Events>();
  // c fails first, but b, before it, is still in flight and fails too.
  const auto outcomes = run_request_batch(
      requests_of({{"a", 1ms}, {"b", 100ms, true}, {"c", 10ms, true}, {"d", 1ms}}, events), 3,
      nullptr);
  // At 10 ms c's failure makes index 2 the earliest, but b at index 1 is still running. Its
  // failure at 100 ms moves the earliest to 1 and settles the batch, with both failures kept.
  EXPECT_EQ(failure_of(outcomes[1]), "b failed");
  EXPECT_EQ(failure_of(outcomes[2]), "c failed");
  // d had room when a ended, before any failure.
  EXPECT_EQ(outcomes[3].answer, json::value("d"));
}

TEST(RequestBatch, ARequestThatCannotBeMadeIsAFailureInItsPlace) {
  const auto events = std::make_shared<Events>();
  std::vector<PendingRequest> requests = requests_of({{"a", 1ms}, {"c", 1ms}}, events);
  requests.insert(requests.begin() + 1,
                  PendingRequest{"b", []() -> asio::awaitable<json::value> {
                                   // Without a co_await or co_return this lambda is a plain
                                   // function, so it throws while the batch calls start, not later
                                   // through the finished operation.
                                   throw std::runtime_error("no way to ask b");
                                 }});
  const auto outcomes = run_request_batch(std::move(requests), 1, nullptr);
  EXPECT_EQ(outcomes[0].answer, json::value("a"));
  EXPECT_EQ(failure_of(outcomes[1]), "no way to ask b");
  EXPECT_FALSE(outcomes[2].ended());
  EXPECT_EQ(*events, (Events{"+a", "-a"}));
}

// Requests whose first one meets a rate limit as it starts: the library tells
// the observer that the batch handed out, then waits.
struct RateLimited {
  // The list and the observer are shared pointers so that every request and the hookup, which hold
  // copies, see the same ones as the test.
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::shared_ptr<velmora::RateLimitObserver> observer =
      std::make_shared<velmora::RateLimitObserver>();

  PendingRequest request(std::string label, std::chrono::milliseconds delay, bool waits,
                         json::value answer) const {
    // The captures of a coroutine lambda live in the closure and not in the coroutine frame, so
    // the closure must outlive the operation; the batch keeps its requests until after its loop
    // has gone. Naming events and observer as captures copies the pointers instead of capturing
    // this.
    return {label, [=, events = events, observer = observer]() -> asio::awaitable<json::value> {
              events->push_back("+" + label);
              if (waits && *observer) (*observer)(velmora::RateLimitWait{"api", 429, 1s, 1});
              asio::steady_timer timer(co_await asio::this_coro::executor, delay);
              co_await timer.async_wait(asio::use_awaitable);
              events->push_back("-" + label);
              co_return answer;
            }};
  }

  velmora::tool::RateLimitHookup hookup() const {
    return [observer = observer](velmora::RateLimitObserver told) { *observer = std::move(told); };
  }
};

TEST(RequestBatch, AfterARateLimitWaitOneIsInFlightUntilAnAnswerSucceedsThenMoreAgain) {
  const RateLimited batch;
  // An error record ends a request with an answer, but does not count as a success that makes
  // room.
  const json::value refused =
      velmora::parse_json(R"({"status":"error","data":{"type":"http_error",)"
                          R"("message":"Too Many Requests"}})");
  std::vector<PendingRequest> requests;
  requests.push_back(batch.request("a", 60ms, true, json::value("a")));
  requests.push_back(batch.request("b", 10ms, false, refused));
  requests.push_back(batch.request("c", 20ms, false, refused));
  requests.push_back(batch.request("d", 10ms, false, json::value("d")));
  requests.push_back(batch.request("e", 10ms, false, json::value("e")));
  requests.push_back(batch.request("f", 10ms, false, json::value("f")));
  // The first three are in flight before a reports its wait, which lowers the room to 1 without
  // stopping b and c. They end at 10 and 20 ms, a at 60, and d about 10 ms after that.
  const auto outcomes = run_request_batch(std::move(requests), 3, nullptr, batch.hookup());
  // b and c end as refusals: no room for d while a waits; a's answer makes
  // room for two, d's for three.
  EXPECT_EQ(*batch.events,
            (Events{"+a", "+b", "+c", "-b", "-c", "-a", "+d", "+e", "-d", "+f", "-e", "-f"}));
  EXPECT_EQ(outcomes[5].answer, json::value("f"));
  // The observer is taken back when the batch ends.
  EXPECT_FALSE(*batch.observer);
}

// With nothing to start, the loop has no work and returns at once.
TEST(RequestBatch, NoRequestsNoOutcomes) { EXPECT_TRUE(run_request_batch({}, 4, nullptr).empty()); }

}  // namespace
