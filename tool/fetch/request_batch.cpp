#include "tool/fetch/request_batch.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <utility>

#include "velmora/error.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;

// Whether a request's failure is the library declining it before sending
// anything: the title does not offer what was asked for.
bool is_refusal(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const velmora::InvalidEndpoint&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Hooks a listener into a RateLimitHookup for as long as it lives.
class HookedIn {
 public:
  HookedIn(const RateLimitHookup& hookup, velmora::RateLimitObserver listener) : hookup_(hookup) {
    if (hookup_) hookup_(std::move(listener));
  }
  ~HookedIn() {
    if (hookup_) hookup_({});
  }
  HookedIn(const HookedIn&) = delete;
  HookedIn& operator=(const HookedIn&) = delete;

 private:
  const RateLimitHookup& hookup_;
};

class Batch {
 public:
  Batch(std::vector<PendingRequest> requests, std::size_t limit, const BatchObserver& on_change)
      : requests_(std::move(requests)),
        limit_(std::max<std::size_t>(limit, 1)),
        room_(limit_),
        on_change_(on_change),
        outcomes_(requests_.size()) {}

  std::vector<RequestOutcome> run(const RateLimitHookup& rate_limits) {
    const HookedIn listening(rate_limits, [this](const velmora::RateLimitWait&) { room_ = 1; });
    start_more();
    io_.run();
    return std::move(outcomes_);
  }

 private:
  void start_more() {
    while (next_ < requests_.size() && in_flight_.size() < room_ && !earliest_failure_) {
      const std::size_t index = next_++;
      in_flight_.push_back(index);
      asio::awaitable<json::value> operation;
      try {
        operation = requests_[index].start();
      } catch (...) {
        finish(index, std::current_exception(), {});
        return;
      }
      asio::co_spawn(io_, std::move(operation),
                     [this, index](std::exception_ptr failure, json::value answer) {
                       finish(index, failure, std::move(answer));
                     });
    }
    tell();
  }

  void finish(std::size_t index, std::exception_ptr failure, json::value answer) {
    std::erase(in_flight_, index);
    ++ended_;
    if (failure && is_refusal(failure)) {
      outcomes_[index].refused = true;
    } else if (failure) {
      outcomes_[index].failure = failure;
      if (!earliest_failure_ || index < *earliest_failure_) earliest_failure_ = index;
    } else {
      // The server lets requests through again: room for one more.
      if (!velmora::is_error_record(answer)) room_ = std::min(room_ + 1, limit_);
      outcomes_[index].answer = std::move(answer);
    }
    if (settled()) {
      tell();
      // What is still in flight comes after the failure and counts for nothing.
      io_.stop();
      return;
    }
    start_more();
  }

  // Whether a failure has ended the batch: every request before it has ended.
  bool settled() const {
    return earliest_failure_ && std::all_of(in_flight_.begin(), in_flight_.end(),
                                            [&](auto i) { return i > *earliest_failure_; });
  }

  void tell() const {
    if (!on_change_) return;
    BatchState state;
    for (const std::size_t index : in_flight_) state.in_flight.push_back(requests_[index].label);
    state.ended = ended_;
    state.total = requests_.size();
    on_change_(state);
  }

  const std::vector<PendingRequest> requests_;
  const std::size_t limit_;
  // How many may be in flight now: the limit, or fewer after a rate limit.
  std::size_t room_;
  const BatchObserver& on_change_;
  std::vector<RequestOutcome> outcomes_;
  std::size_t next_ = 0;
  std::size_t ended_ = 0;
  // Started and not yet ended, in the order of starting (which is the requests' order).
  std::vector<std::size_t> in_flight_;
  std::optional<std::size_t> earliest_failure_;
  // Last, so that it goes first: abandoned requests end with it while all the
  // rest that they may refer to is still there.
  asio::io_context io_;
};

}  // namespace

std::vector<RequestOutcome> run_request_batch(std::vector<PendingRequest> requests,
                                              std::size_t limit, const BatchObserver& on_change,
                                              const RateLimitHookup& rate_limits) {
  return Batch(std::move(requests), limit, on_change).run(rate_limits);
}

// The batch that ran last, its loop stopped: what it abandoned stays with it
// until it goes, after the next batch has taken its idle connections.
struct RequestBatches::Last {
  std::unique_ptr<Batch> batch;
};

RequestBatches::RequestBatches() : last_(std::make_unique<Last>()) {}
RequestBatches::~RequestBatches() = default;

std::vector<RequestOutcome> RequestBatches::run(std::vector<PendingRequest> requests,
                                                std::size_t limit, const BatchObserver& on_change,
                                                const RateLimitHookup& rate_limits) {
  auto next = std::make_unique<Batch>(std::move(requests), limit, on_change);
  std::vector<RequestOutcome> outcomes = next->run(rate_limits);
  last_->batch = std::move(next);
  return outcomes;
}

}  // namespace velmora::tool
