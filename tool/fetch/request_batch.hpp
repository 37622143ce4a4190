// File: the requests of one fetch, in flight together on one event loop.
//
// A fetch asks for up to eleven data sets; each answer takes a round trip and
// the service's time, so one after another they add up. A batch starts them
// in their order, a few at a time, with the library's pending forms on one
// io_context (the facade's kept connections serve them all), and hands back
// every outcome in that same order, so the caller can save and report as if
// they had come one after another. With a limit of 1 the requests go out
// exactly one after another, each once the one before it has ended.
//
// A request that the library declines before sending anything (it throws
// velmora::InvalidEndpoint: the title does not offer that data) is refused,
// which is an outcome of its own and no failure.
//
// After a request fails (throws anything else), no further one starts: one after another,
// none after it would have been asked. The batch returns as soon as every
// request before the earliest failure has ended; those after it that are
// still in flight are abandoned (their exchanges closed with the loop).
//
// When a server asks one of the requests to wait (a rate limit that the
// library waits out, its retries spread by the library), the batch starts no
// more while one is in flight, until an answer succeeds; each answer that
// succeeds then makes room for one more, up to the limit again. So the rest
// do not run into the same limit all at once.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tool/fetch/rate_limit_lines.hpp"

namespace velmora::tool {

/** One request of a batch: what progress calls it, and how to start it. */
struct PendingRequest {
  std::string label;
  /** Makes the pending operation; called once, when the request's turn comes. */
  std::function<boost::asio::awaitable<boost::json::value>()> start;
};

/** How one request of a batch ended. */
struct RequestOutcome {
  /** The answer, when the request ended with one. */
  std::optional<boost::json::value> answer;
  /** What it threw, when it failed. */
  std::exception_ptr failure;
  /** Whether the library declined it before sending anything. */
  bool refused = false;

  /** Whether it ended at all: false for a request never started or abandoned. */
  bool ended() const { return answer.has_value() || failure != nullptr || refused; }
};

/** The batch as it stands, told whenever a request starts or ends. */
struct BatchState {
  /** The labels of the requests in flight, in the requests' order. */
  std::vector<std::string> in_flight;
  /** How many requests have ended. */
  std::size_t ended = 0;
  /** How many requests the batch holds. */
  std::size_t total = 0;
};

using BatchObserver = std::function<void(const BatchState&)>;

/**
 * Runs `requests` on an io_context of its own, starting them in order with at
 * most `limit` (at least 1) in flight, until all have ended or a failure has
 * settled the outcome (see the file comment). Returns one outcome per request,
 * in order. `on_change`, when set, is told the state after each start and end,
 * on the calling thread. The batch hooks its listener of rate-limit waits into
 * `rate_limits` while it runs (see the file comment; an answer succeeds when
 * it is no error record). Never throws for a request's failure.
 */
std::vector<RequestOutcome> run_request_batch(std::vector<PendingRequest> requests,
                                              std::size_t limit, const BatchObserver& on_change,
                                              const RateLimitHookup& rate_limits = {});

/**
 * Batches run one after another (each as run_request_batch runs one), the
 * last one's loop kept at rest until the next batch has run: the connections
 * it left idle move to the next batch instead of closing, so rounds of
 * requests need no new handshakes.
 */
class RequestBatches {
 public:
  RequestBatches();
  ~RequestBatches();
  RequestBatches(const RequestBatches&) = delete;
  RequestBatches& operator=(const RequestBatches&) = delete;

  /** run_request_batch() for the next batch. */
  std::vector<RequestOutcome> run(std::vector<PendingRequest> requests, std::size_t limit,
                                  const BatchObserver& on_change,
                                  const RateLimitHookup& rate_limits = {});

 private:
  struct Last;
  std::unique_ptr<Last> last_;
};

}  // namespace velmora::tool
