/*
 * Sends commands to the browser and reads its answers and events from one NUL-separated byte
 * stream, in the caller's own thread. call and wait_for both take messages from next_message,
 * which keeps unfinished bytes in received_ between calls. Events that call meets on the way to
 * its answer go into events_, where wait_for looks before it reads on. All blocking waits in poll
 * share the one deadline given to the constructor, so it bounds the whole conversation and not a
 * single step.
 */
#include "tests/support/devtools_pipe.hpp"

#include <poll.h>
#include <unistd.h>

#include <boost/json/serialize.hpp>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "velmora/json.hpp"

namespace velmora::testing {
namespace {

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  // The cast drops fractions, so 0.9 ms left becomes 0; a passed deadline also gives 0, since poll
  // would take a negative timeout as "wait forever".
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Blocks until `fd` is ready for `events`, or throws at the deadline.
void await(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    pollfd ready{fd, events, 0};
    const int result = ::poll(&ready, 1, milliseconds_until(deadline));
    // A hang-up or an error on the descriptor also counts as ready; the read or write that follows
    // reports it.
    if (result > 0) return;
    if (result == 0) throw std::runtime_error("the browser did not answer in time");
    // A signal only interrupts the wait: the loop polls again with the time that is left.
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

}  // namespace

DevToolsPipe::DevToolsPipe(int to_browser, int from_browser,
                           std::chrono::steady_clock::time_point deadline)
    : to_browser_(to_browser), from_browser_(from_browser), deadline_(deadline) {}

DevToolsPipe::~DevToolsPipe() {
  ::close(to_browser_);
  ::close(from_browser_);
}

boost::json::object DevToolsPipe::call(std::string_view method, boost::json::object params,
                                       std::string_view session) {
  const std::int64_t id = ++last_id_;
  boost::json::object command{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) command["sessionId"] = session;
  std::string text = boost::json::serialize(command);
  // The NUL ends the message for the browser, so it must be counted in the size that the loop
  // below writes.
  text.push_back('\0');
  // A pipe may take only part of a long command; `written` marks where the next write goes on.
  for (std::size_t written = 0; written < text.size();) {
    await(to_browser_, POLLOUT, deadline_);
    const ssize_t n = ::write(to_browser_, text.data() + written, text.size() - written);
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::system_error(errno, std::generic_category(), "writing to the browser");
    }
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  while (true) {
    boost::json::object message = next_message();
    const boost::json::value* answer_id = message.if_contains("id");
    if (answer_id == nullptr) {
      events_.push_back(std::move(message));
      continue;
    }
    // An answer to another command is dropped, not kept: only the id just sent counts.
    if (answer_id->to_number<std::int64_t>() != id) continue;
    if (const boost::json::value* error = message.if_contains("error")) {
      throw std::runtime_error(std::string(method) + ": " + boost::json::serialize(*error));
    }
    const boost::json::value* result = message.if_contains("result");
    return result != nullptr && result->is_object() ? result->get_object() : boost::json::object{};
  }
}

boost::json::object DevToolsPipe::wait_for(
    std::string_view method, std::string_view session,
    const std::function<bool(const boost::json::object&)>& wanted) {
  const auto params_of = [](const boost::json::object& event) {
    const boost::json::value* params = event.if_contains("params");
    return params != nullptr && params->is_object() ? params->get_object() : boost::json::object{};
  };
  // An event without a "sessionId" counts as session "", so an empty `session` matches only events
  // that name none.
  const auto matches = [&](const boost::json::object& event) {
    const boost::json::value* name = event.if_contains("method");
    const boost::json::value* of = event.if_contains("sessionId");
    return name != nullptr && name->is_string() && name->get_string() == method &&
           (of != nullptr && of->is_string() ? std::string_view(of->get_string()) : "") ==
               session &&
           wanted(params_of(event));
  };
  for (auto event = events_.begin(); event != events_.end(); ++event) {
    if (!matches(*event)) continue;
    // Copied before the erase, which destroys the event. Erasing it means that a second wait_for
    // needs another event.
    boost::json::object params = params_of(*event);
    events_.erase(event);
    return params;
  }
  while (true) {
    const boost::json::object event = next_message();
    if (matches(event)) return params_of(event);
    // Other events are kept in order of arrival for later calls; answers are dropped, as no call
    // is waiting for them.
    if (!event.contains("id")) events_.push_back(event);
  }
}

boost::json::object DevToolsPipe::next_message() {
  std::size_t searched = 0;  // a long message comes in many reads: each byte is looked at once
  while (true) {
    const std::size_t end = received_.find('\0', searched);
    // Set before more bytes are appended, so the next find starts at the first new byte.
    searched = received_.size();
    if (end != std::string::npos) {
      searched = 0;
      const boost::json::value message = velmora::parse_json(received_.substr(0, end));
      // Takes the NUL away too: from `{}`, NUL, `{"a"` the first 3 bytes go and `{"a"` stays for
      // the next reads. The offset is back at 0 because the remaining bytes have moved to the
      // front.
      received_.erase(0, end + 1);
      if (message.is_object()) return message.get_object();
      continue;
    }
    await(from_browser_, POLLIN, deadline_);
    char buffer[65536];
    const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
    if (n == 0) throw std::runtime_error("the browser closed its pipe");
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::system_error(errno, std::generic_category(), "reading from the browser");
    }
    received_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace velmora::testing
