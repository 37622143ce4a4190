/*
 * Composes the what() texts of HttpError and ApiError. Reason phrases and API messages go through
 * printable() first, so control characters cannot reach a log line, while the error objects keep
 * the unfiltered text for their accessors.
 */
#include "velmora/error.hpp"

#include <boost/json/object.hpp>
#include <string_view>

namespace velmora {
namespace {

// The longest part of an API's own message that ApiError's what() repeats.
constexpr std::size_t kMaxMessageInWhat = 200;

// `text` without control characters, at most `most` bytes (never cut inside a
// UTF-8 sequence), with "..." when it was cut.
std::string printable(std::string_view text, std::size_t most) {
  std::string kept;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    kept += c;
  }
  if (kept.size() <= most) return kept;
  // kept[end] is the first byte to drop. While it is a continuation byte, the cut would split a
  // character, so end steps back to the lead byte: with most = 200 and a three-byte character at
  // 199 to 201, 199 bytes stay. The "..." comes on top of the limit.
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
  kept.resize(end);
  return kept + "...";
}

std::string message_of(const boost::json::value& record) {
  const boost::json::object* object = record.if_object();
  const boost::json::value* data = object != nullptr ? object->if_contains("data") : nullptr;
  const boost::json::object* data_object = data != nullptr ? data->if_object() : nullptr;
  const boost::json::value* message =
      data_object != nullptr ? data_object->if_contains("message") : nullptr;
  if (message == nullptr || !message->is_string()) return "";
  return std::string(message->get_string());
}

std::string describe_api_error(const std::string& api_message) {
  if (api_message.empty()) return "the API answered with an error";
  return "the API answered with an error: " + printable(api_message, kMaxMessageInWhat);
}

}  // namespace

std::string HttpError::describe(unsigned status, const std::string& reason,
                                const std::string& host) {
  std::string text = "HTTP " + std::to_string(status);
  const std::string shown = printable(reason, kMaxMessageInWhat);
  if (!shown.empty()) text += " " + shown;
  return text + " from " + host;
}

// The base reads `record` before it is moved from; api_message_ must then read record_, which is
// declared, and so initialized, first.
ApiError::ApiError(boost::json::value record)
    : Error(describe_api_error(message_of(record))),
      record_(std::move(record)),
      api_message_(message_of(record_)) {}

}  // namespace velmora
