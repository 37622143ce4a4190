#include "tool/clean/key_replace.hpp"

#include <utility>

#include "velmora/internal/replacements.hpp"

namespace velmora::tool {
namespace {

// Takes `source` apart into the result: texts that need no new name are moved,
// not copied.
boost::json::value replace(boost::json::value& source) {
  switch (source.kind()) {
    case boost::json::kind::string: {
      if (const auto name = display_name(source.get_string())) return boost::json::value(*name);
      return std::move(source);
    }
    case boost::json::kind::array: {
      boost::json::array out;
      out.reserve(source.get_array().size());
      for (boost::json::value& element : source.get_array()) out.push_back(replace(element));
      return out;
    }
    case boost::json::kind::object: {
      boost::json::object out;
      out.reserve(source.get_object().size());
      for (boost::json::key_value_pair& member : source.get_object()) {
        // A key met again keeps its first place and takes the later value.
        out.insert_or_assign(display_name_or_text(member.key()), replace(member.value()));
      }
      return out;
    }
    default:
      return std::move(source);
  }
}

}  // namespace

boost::json::value recursive_key_replace(boost::json::value obj) { return replace(obj); }

}  // namespace velmora::tool
