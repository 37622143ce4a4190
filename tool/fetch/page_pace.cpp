/*
 * Recognises 429 refusals in API answers and keeps the pause and the attempt count of one walk.
 * For each request the waits are reported first and the answer last; the answer decides between
 * asking again and going on, then clears what was noted for that request. The pause only grows,
 * and it carries over from page to page.
 */
#include "tool/fetch/page_pace.hpp"

#include <algorithm>
#include <boost/json/object.hpp>

#include "tool/fetch/fetch_progress.hpp"
#include "velmora/transport_error.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

constexpr unsigned kTooManyRequests = 429;
constexpr std::string_view kTooManyRequestsPhrase = "Too Many Requests";

// The "data" of an HTTP error record, or null.
const json::object* http_error_data(const json::value& answer) {
  const json::object* record = answer.if_object();
  if (record == nullptr) return nullptr;
  const json::value* status = record->if_contains("status");
  if (status == nullptr || !status->is_string() || status->get_string() != "error") return nullptr;
  const json::value* data = record->if_contains("data");
  const json::object* fields = data != nullptr ? data->if_object() : nullptr;
  if (fields == nullptr) return nullptr;
  const json::value* type = fields->if_contains("type");
  // An error in the API's own words has no such type and so is not taken for an HTTP error.
  if (type == nullptr || !type->is_string() || type->get_string() != velmora::kHttpErrorType) {
    return nullptr;
  }
  return fields;
}

}  // namespace

bool is_too_many_requests(const json::value& answer) {
  const json::object* data = http_error_data(answer);
  if (data == nullptr) return false;
  // When the code is present it decides alone: 420 is no refusal, whatever the message says.
  if (const json::value* code = data->if_contains(velmora::kHttpStatusMember)) {
    return code->is_int64() && code->get_int64() == kTooManyRequests;
  }
  const json::value* message = data->if_contains("message");
  return message != nullptr && message->is_string() &&
         message->get_string() == kTooManyRequestsPhrase;
}

// A negative pause becomes 0.
PagePace::PagePace(std::chrono::milliseconds pause)
    : pause_(std::max(pause, std::chrono::milliseconds(0))) {}

std::chrono::milliseconds PagePace::wait_before_next() const {
  return asked_ ? pause_ : std::chrono::milliseconds(0);
}

void PagePace::rate_limit_waited(const velmora::RateLimitWait& wait) {
  if (wait.status != kTooManyRequests) return;
  waited_for_429_ = true;
  slow_down();
}

PageVerdict PagePace::answered(const json::value& answer) {
  asked_ = true;
  ++attempts_;
  const bool refused =
      is_too_many_requests(answer) || (waited_for_429_ && http_error_data(answer) != nullptr);
  // Must come before `slowed_` is cleared: if a wait has already doubled the pause for this
  // request, this call does nothing.
  if (refused) slow_down();
  slowed_ = false;
  waited_for_429_ = false;
  // Refusals one to three ask again; the fourth is taken, and the count restarts for the next
  // page.
  if (refused && attempts_ < kMaxPageAttempts) return PageVerdict::kAskAgain;
  attempts_ = 0;
  return PageVerdict::kTake;
}

std::string PagePace::pause_text() const {
  return "pausing " + seconds_text(pause_) + " between pages";
}

void PagePace::slow_down() {
  if (slowed_) return;
  slowed_ = true;
  // A pause as long as the cap, or longer to start with, stays as it is.
  if (pause_ >= kMaxPagePause) return;
  // 300 ms doubles to 600 and is raised to 1000; 8000 doubles to 16000 and is cut to 10000.
  pause_ = std::min(std::max(pause_ * 2, kFirstSlowDownPause), kMaxPagePause);
}

}  // namespace velmora::tool
