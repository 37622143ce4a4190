#include "velmora/internal/in_flight_limit.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "velmora/error.hpp"

namespace velmora::internal {

InFlightLimit::Place& InFlightLimit::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    if (limit_ != nullptr) limit_->leave();
    limit_ = other.limit_;
    other.limit_ = nullptr;
  }
  return *this;
}

InFlightLimit::Place::~Place() {
  if (limit_ != nullptr) limit_->leave();
}

void InFlightLimit::leave() {
  if (!waiting_.empty()) {
    // The place goes to the first waiter as it is: in_flight_ stays.
    const std::shared_ptr<Waiter> next = waiting_.front();
    waiting_.pop_front();
    next->handed_place = true;
    next->wake.cancel();
    return;
  }
  --in_flight_;
}

boost::asio::awaitable<InFlightLimit::Place> InFlightLimit::enter() {
  if (most_ == 0) co_return Place();
  if (in_flight_ < most_) {
    ++in_flight_;
    co_return Place(this);
  }
  auto waiter = std::make_shared<Waiter>(co_await boost::asio::this_coro::executor);
  waiting_.push_back(waiter);
  // Whatever ends the wait (a wake-up, a cancellation, the frame destroyed
  // with its event loop), a waiter that got no place leaves the queue, and a
  // place handed to one that never took it goes to the next.
  struct Hold {
    InFlightLimit* limit;
    std::shared_ptr<Waiter> waiter;
    bool taken = false;
    ~Hold() {
      if (taken) return;
      if (waiter->handed_place) {
        limit->leave();
        return;
      }
      auto& queue = limit->waiting_;
      queue.erase(std::remove(queue.begin(), queue.end(), waiter), queue.end());
    }
  } hold{this, waiter};
  co_await waiter->wake.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (!waiter->handed_place) {
    throw TransportError("the request was cancelled while it waited for its turn",
                         boost::asio::error::operation_aborted, "");
  }
  hold.taken = true;
  co_return Place(this);
}

}  // namespace velmora::internal
