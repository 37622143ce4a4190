// File: a bound on how many requests of one client are on the wire at once.
//
// A request enters before its exchange and leaves when the exchange is over;
// one that finds the bound reached waits, first come first served, until one
// leaves. Rate-limit waits happen outside, so a request waiting out a server's
// delay holds no place. A client is used from one strand, so the bound needs
// no lock.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <deque>
#include <memory>

namespace velmora::internal {

class InFlightLimit {
 public:
  /** A place held by one request; gives it to the next waiting one when destroyed. */
  class Place {
   public:
    Place() = default;
    explicit Place(InFlightLimit* limit) : limit_(limit) {}
    Place(Place&& other) noexcept : limit_(other.limit_) { other.limit_ = nullptr; }
    Place& operator=(Place&& other) noexcept;
    ~Place();

   private:
    InFlightLimit* limit_ = nullptr;
  };

  /** At most `most` requests at once; zero: no bound. */
  explicit InFlightLimit(std::size_t most) : most_(most) {}
  InFlightLimit(const InFlightLimit&) = delete;
  InFlightLimit& operator=(const InFlightLimit&) = delete;

  /**
   * Waits for a place. A request cancelled while it waits leaves the queue
   * (or passes on a place handed to it meanwhile) and throws operation_aborted.
   */
  boost::asio::awaitable<Place> enter();

  /** Requests holding a place now. */
  std::size_t in_flight() const { return in_flight_; }
  /** Requests waiting for one. */
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiter {
    explicit Waiter(const boost::asio::any_io_executor& executor)
        : wake(executor, boost::asio::steady_timer::time_point::max()) {}
    boost::asio::steady_timer wake;
    bool handed_place = false;
  };

  void leave();

  std::size_t most_;
  std::size_t in_flight_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace velmora::internal
