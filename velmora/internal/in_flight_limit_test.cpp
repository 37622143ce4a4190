/*
 * Drives InFlightLimit with coroutines on a single-threaded io_context, so each step is
 * deterministic. hold_place enters the limit, records its name and holds the place until a Gate
 * opens; poll() then runs everything that can go on, and the tests look at the order and the
 * counters in between. Covered are the queue order, a cancelled waiter, a loop destroyed with a
 * waiter in it, and a limit without a bound.
 */
#include "velmora/internal/in_flight_limit.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "velmora/error.hpp"

namespace {

using velmora::internal::InFlightLimit;
using namespace std::chrono_literals;
namespace asio = boost::asio;

// A gate that the test opens: its timer never expires, and cancelling it wakes
// those waiting, so no test depends on how fast the machine is.
struct Gate {
  explicit Gate(asio::io_context& io) : timer(io, asio::steady_timer::time_point::max()) {}
  // Cancelling wakes the waits pending at this moment and no later ones; the flag lets a coroutine
  // that arrives afterwards pass without waiting.
  void open() {
    is_open = true;
    timer.cancel();
  }
  asio::steady_timer timer;
  bool is_open = false;
};

// Enters, notes its name, holds its place until `gate` opens (at once
// without a gate), leaves.
asio::awaitable<void> hold_place(InFlightLimit& limit, std::string name, Gate* gate,
                                 std::vector<std::string>& order) {
  // The place belongs to the coroutine frame, so it is given up when the coroutine returns or its
  // frame is destroyed.
  InFlightLimit::Place place = co_await limit.enter();
  order.push_back(name);
  if (gate != nullptr && !gate->is_open) {
    // as_tuple hands the cancellation back as a value; without it, opening the gate would throw
    // here.
    co_await gate->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

TEST(InFlightLimit, WaitersGetTheirPlacesFirstComeFirstServed) {
  asio::io_context io;
  InFlightLimit limit(2);
  std::vector<std::string> order;
  Gate gate(io);
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    asio::co_spawn(io, hold_place(limit, name, &gate, order), asio::detached);
  }
  io.poll();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(limit.in_flight(), 2u);
  EXPECT_EQ(limit.waiting(), 3u);
  gate.open();
  // The first two finish and hand their places to "c" and "d", and "e" follows when one of these
  // leaves. All three find the gate already open.
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(limit.in_flight(), 0u);
  EXPECT_EQ(limit.waiting(), 0u);
}

TEST(InFlightLimit, CancelledWaiterLeavesTheQueueAndTheNextOneGoesOn) {
  asio::io_context io;
  InFlightLimit limit(1);
  std::vector<std::string> order;
  Gate gate(io);
  asio::co_spawn(io, hold_place(limit, "first", &gate, order), asio::detached);
  asio::cancellation_signal cancel;
  std::exception_ptr cancelled;
  // co_spawn takes the slot bound to the completion handler as the coroutine's cancellation slot,
  // and the handler receives the exception that ended it.
  asio::co_spawn(io, hold_place(limit, "cancelled", nullptr, order),
                 asio::bind_cancellation_slot(
                     cancel.slot(), [&](std::exception_ptr error) { cancelled = error; }));
  asio::co_spawn(io, hold_place(limit, "third", nullptr, order), asio::detached);
  io.poll();
  ASSERT_EQ(limit.waiting(), 2u);
  // Ends the timer wait inside enter() without a place having been handed over, so enter() throws
  // and the waiter drops out of the queue. "third" stays queued until the gate opens.
  cancel.emit(asio::cancellation_type::terminal);
  io.poll();
  EXPECT_EQ(limit.waiting(), 1u);
  ASSERT_NE(cancelled, nullptr);
  EXPECT_THROW(std::rethrow_exception(cancelled), velmora::TransportError);
  gate.open();
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(limit.in_flight(), 0u);
}

TEST(InFlightLimit, PlaceHandedToAWaiterWhoseLoopEndsGoesToTheNext) {
  // Declared outside the block because frames destroyed along with the loop still call back into
  // the limit.
  InFlightLimit limit(1);
  std::vector<std::string> order;
  {
    asio::io_context doomed;
    Gate gate(doomed);
    asio::co_spawn(doomed, hold_place(limit, "holder", &gate, order), asio::detached);
    asio::co_spawn(doomed, hold_place(limit, "never resumed", nullptr, order), asio::detached);
    doomed.poll();
    ASSERT_EQ(limit.waiting(), 1u);
    // The holder leaves and hands its place on, but the loop stops before the
    // waiter resumes: its frame goes with the loop.
    gate.open();
    while (limit.waiting() == 1u) doomed.run_one();
  }
  EXPECT_EQ(order, std::vector<std::string>{"holder"});
  // The handed place still counted as in flight when the loop went. Destroying the waiter's frame
  // passes it on, and with the queue empty the count drops from 1 to 0.
  EXPECT_EQ(limit.in_flight(), 0u);
  EXPECT_EQ(limit.waiting(), 0u);
}

TEST(InFlightLimit, NoBoundLetsEveryoneIn) {
  asio::io_context io;
  InFlightLimit limit(0);
  std::vector<std::string> order;
  Gate gate(io);
  for (const char* name : {"a", "b", "c"}) {
    asio::co_spawn(io, hold_place(limit, name, &gate, order), asio::detached);
  }
  // With a bound of zero, enter() returns an empty place at once and counts nothing, so all three
  // get in before the gate opens.
  io.poll();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(limit.waiting(), 0u);
  gate.open();
  io.run();
}

}  // namespace
