/*
 * Builds a copy of a JSON value in which object keys and string values that have a display name
 * are replaced by it, at every depth; the input stays unchanged.
 */
#include "tool/key_replace.hpp"

#include "velmora/replacements.hpp"

namespace velmora::tool {

// A text without a display name comes back as the same view, so the result may point into the
// caller's string.
std::string_view look_up(std::string_view text) { return display_name(text).value_or(text); }

boost::json::value recursive_key_replace(const boost::json::value& obj) {
  switch (obj.kind()) {
    case boost::json::kind::string:
      return boost::json::value(look_up(obj.get_string()));
    case boost::json::kind::array: {
      boost::json::array out;
      out.reserve(obj.get_array().size());
      for (const boost::json::value& element : obj.get_array()) {
        out.push_back(recursive_key_replace(element));
      }
      return out;
    }
    case boost::json::kind::object: {
      boost::json::object out;
      out.reserve(obj.get_object().size());
      for (const boost::json::key_value_pair& member : obj.get_object()) {
        // A key met again keeps its first place and takes the later value.
        out.insert_or_assign(look_up(member.key()), recursive_key_replace(member.value()));
      }
      return out;
    }
    // Numbers, booleans and null hold no text and are copied as they are.
    default:
      return obj;
  }
}

}  // namespace velmora::tool
