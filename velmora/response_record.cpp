/*
 * Classifies JSON values by their "status" member and reaches into "data" without throwing on
 * unexpected shapes. The checks build on one another: status_of() feeds the three predicates, and
 * success_data() feeds answer_data() and history_matches(). The pointers returned lead into the
 * caller's value, so they are usable only while that value lives and is not changed.
 */
#include "velmora/response_record.hpp"

#include <boost/json/serialize.hpp>

#include "velmora/internal/ascii.hpp"
#include "velmora/transport_error.hpp"

namespace velmora {
namespace {

// Null means no object or no such member. A member holding JSON null still gives a pointer, so
// {"status": null} counts as a response record, and as an error.
const boost::json::value* status_of(const boost::json::value& record) {
  const boost::json::object* object = record.if_object();
  return object != nullptr ? object->if_contains("status") : nullptr;
}

}  // namespace

bool is_response_record(const boost::json::value& record) { return status_of(record) != nullptr; }

bool is_success_record(const boost::json::value& record) {
  const boost::json::value* status = status_of(record);
  return status != nullptr && status->is_string() && status->get_string() == "success";
}

bool is_error_record(const boost::json::value& record) {
  return is_response_record(record) && !is_success_record(record);
}

std::string error_record_message(const boost::json::value& record) {
  if (const boost::json::object* object = record.if_object()) {
    if (const boost::json::value* data = object->if_contains("data")) {
      if (const boost::json::object* fields = data->if_object()) {
        const boost::json::value* message = fields->if_contains("message");
        const boost::json::value* code = fields->if_contains(kHttpStatusMember);
        // An empty message falls through, so that a numeric status code can speak for it: "" with
        // 420 gives "HTTP status 420".
        if (message != nullptr && message->is_string() && !message->get_string().empty()) {
          return ascii_escape_unprintable(message->get_string());
        }
        if (code != nullptr && code->is_number()) {
          return "HTTP status " + ascii_escape_unprintable(boost::json::serialize(*code));
        }
        // An empty message without a numeric code is returned as empty; the "status" text below is
        // for records whose message is absent or no text.
        if (message != nullptr && message->is_string()) return std::string();
      }
    }
  }
  const boost::json::value* status = status_of(record);
  return status != nullptr ? ascii_escape_unprintable("status " + boost::json::serialize(*status))
                           : std::string();
}

const boost::json::object* success_data(const boost::json::value& record) {
  if (!is_success_record(record)) return nullptr;
  // get_object() cannot fail here, as is_success_record() has established that the record is an
  // object.
  const boost::json::value* data = record.get_object().if_contains("data");
  return data != nullptr ? data->if_object() : nullptr;
}

const boost::json::object* answer_data(const boost::json::value& answer) {
  // Anything with a "status" is settled here, so an error record never reaches the looser rules
  // for bare data below.
  if (is_response_record(answer)) return success_data(answer);
  const boost::json::object* object = answer.if_object();
  if (object == nullptr) return nullptr;
  const boost::json::value* data = object->if_contains("data");
  // A "data" member that is no object gives null and not the enclosing object: {"data": "text"}
  // has no answer data.
  return data != nullptr ? data->if_object() : object;
}

const boost::json::array* history_matches(const boost::json::value& record) {
  const boost::json::object* data = success_data(record);
  const boost::json::value* matches = data != nullptr ? data->if_contains("matches") : nullptr;
  return matches != nullptr ? matches->if_array() : nullptr;
}

}  // namespace velmora
