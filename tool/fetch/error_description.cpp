/*
 * Turns failures into one-line descriptions for the user. describe_error_record looks into a JSON
 * record for its type and message, picks the wording by type and may add a hint after a semicolon.
 * http_status_text does the simpler job for a bare status and reason. Text taken from outside is
 * escaped before it joins the result.
 */
#include "tool/fetch/error_description.hpp"

#include <boost/json/serialize.hpp>
#include <string_view>

#include "velmora/internal/ascii.hpp"
#include "velmora/rate_limit.hpp"
#include "velmora/transport_error.hpp"

namespace velmora::tool {

namespace json = boost::json;

std::string describe_error_record(const json::value& record, bool names_the_player) {
  // Each step down yields null when a level is missing or has the wrong kind, so a malformed
  // record ends in the general "API answered with an error" wording instead of a throw.
  const json::object* object = record.if_object();
  const json::value* data = object != nullptr ? object->if_contains("data") : nullptr;
  const json::object* details = data != nullptr ? data->if_object() : nullptr;
  const json::value* type = details != nullptr ? details->if_contains("type") : nullptr;
  const json::value* message = details != nullptr ? details->if_contains("message") : nullptr;
  const std::string text = message != nullptr && message->is_string()
                               ? ascii_escape_unprintable(message->get_string())
                               : "";
  const auto is_type = [&](std::string_view kind) {
    return type != nullptr && type->is_string() && type->get_string() == kind;
  };
  std::string description;
  std::string hint;
  if (is_type(velmora::kTimeoutType)) {
    description = text.empty() ? "the request timed out" : text;
    hint = "run again later";
  } else if (is_type(velmora::kHttpErrorType)) {
    // `details` cannot be null here, since is_type only holds when a type was found in it.
    const json::value* code = details->if_contains(velmora::kHttpStatusMember);
    // Without a reason phrase the record keeps the number; show that instead.
    description = text.empty() && code != nullptr && code->is_number()
                      ? "the server answered with HTTP error status " +
                            ascii_escape_unprintable(json::serialize(*code))
                      : "the server answered with HTTP error status \"" + text + "\"";
    // The transport record keeps the reason phrase; "Not Found" is what a 404 sends.
    if (names_the_player && text == "Not Found") {
      hint = "check the player name, its letter case and its #number (Name#1234567)";
    }
    const json::value* asked = details->if_contains(velmora::kRetryAfterMember);
    // A numeric wait replaces the name hint, if one was set, as waiting is then the advice that
    // applies. For a value of 900 the sentence says "asked to wait 900 s".
    if (asked != nullptr && asked->is_number()) {
      description += " and asked to wait " + ascii_escape_unprintable(json::serialize(*asked)) +
                     " s, longer than the " +
                     std::to_string(velmora::kMaxRateLimitWaiting.count()) +
                     " s a request waits at most, so it was not waited out";
      hint = "run again later";
    }
  } else {
    description = "the API answered with an error: " + (text.empty() ? "(no message)" : text);
  }
  // Without a hint the description stands alone, with no trailing semicolon.
  return hint.empty() ? description : description + "; " + hint;
}

// 404 with "Not Found" gives HTTP status 404 "Not Found"; an empty reason leaves just the number,
// without quotes.
std::string http_status_text(unsigned status, std::string_view reason) {
  std::string text = "HTTP status " + std::to_string(status);
  if (!reason.empty()) text += " \"" + ascii_escape_unprintable(reason) + "\"";
  return text;
}

}  // namespace velmora::tool
