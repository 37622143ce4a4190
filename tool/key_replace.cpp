#include "tool/key_replace.hpp"

#include <type_traits>
#include <utility>

#include "velmora/replacements.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// Source is `const json::value` when copying and `json::value` when taking the
// source apart; the walk is the same, only copies become moves.
template <typename Source>
json::value replace(Source& source);

template <typename Source>
constexpr bool kConsumes = !std::is_const_v<Source>;

template <typename Source>
json::value take(Source& source) {
  if constexpr (kConsumes<Source>) {
    return json::value(std::move(source));
  } else {
    return json::value(source);
  }
}

template <typename Source>
void release(Source& source) {
  if constexpr (kConsumes<Source>) source.emplace_null();
}

template <typename Source>
json::value replace_text(Source& source) {
  const std::string_view text = source.get_string();
  if (const auto name = display_name(text)) return json::value(*name, source.storage());
  return take(source);
}

template <typename Source>
json::value replace_array(Source& source) {
  auto& array = source.get_array();
  json::array out(source.storage());
  out.reserve(array.size());
  for (auto& element : array) out.push_back(replace(element));
  release(source);
  return out;
}

template <typename Source>
json::value replace_object(Source& source) {
  auto& object = source.get_object();
  json::object out(source.storage());
  out.reserve(object.size());
  for (auto& member : object) {
    // A key met again keeps its first place and takes the later value.
    out.insert_or_assign(look_up(member.key()), replace(member.value()));
  }
  release(source);
  return out;
}

template <typename Source>
json::value replace(Source& source) {
  switch (source.kind()) {
    case json::kind::string:
      return replace_text(source);
    case json::kind::array:
      return replace_array(source);
    case json::kind::object:
      return replace_object(source);
    default:
      return take(source);
  }
}

}  // namespace

std::string_view look_up(std::string_view text) { return display_name(text).value_or(text); }

boost::json::value recursive_key_replace(const boost::json::value& obj) { return replace(obj); }

boost::json::value recursive_key_replace(boost::json::value&& obj) { return replace(obj); }

}  // namespace velmora::tool
