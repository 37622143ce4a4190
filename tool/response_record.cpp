/*
 * Classifies a saved JSON document by its "status" member and builds the error text for one that
 * reports a failure. Both predicates and the message use the same lookup, and refuse_error_record
 * combines them into a check that either returns quietly or throws.
 */
#include "tool/response_record.hpp"

#include <boost/json/serialize.hpp>
#include <stdexcept>

#include "velmora/ascii.hpp"

namespace velmora::tool {
namespace {

// Null means that the document is no object or has no such member. A status that is JSON null
// still gives a pointer, so it counts as an error record.
const boost::json::value* status_of(const boost::json::value& record) {
  const boost::json::object* object = record.if_object();
  return object != nullptr ? object->if_contains("status") : nullptr;
}

}  // namespace

bool is_success_record(const boost::json::value& record) {
  const boost::json::value* status = status_of(record);
  return status != nullptr && status->is_string() && status->get_string() == "success";
}

bool is_error_record(const boost::json::value& record) {
  return status_of(record) != nullptr && !is_success_record(record);
}

std::string error_record_message(const boost::json::value& record) {
  if (const boost::json::object* object = record.if_object()) {
    if (const boost::json::value* data = object->if_contains("data")) {
      if (const boost::json::object* fields = data->if_object()) {
        if (const boost::json::value* message = fields->if_contains("message")) {
          // A missing or wrongly typed step in this chain falls through to the status below.
          if (message->is_string()) return ascii_escape_unprintable(message->get_string());
        }
      }
    }
  }
  const boost::json::value* status = status_of(record);
  // Serializing keeps the quotes of a string, as in: status "error".
  return status != nullptr ? ascii_escape_unprintable("status " + boost::json::serialize(*status))
                           : std::string();
}

void refuse_error_record(const boost::json::value& document, const std::filesystem::path& file,
                         std::string_view what) {
  if (!is_error_record(document)) return;
  throw std::runtime_error(file.string() + " holds an error record (" +
                           error_record_message(document) + ") instead of " + std::string(what) +
                           "; fetch it again");
}

}  // namespace velmora::tool
