/*
 * Turns untrusted text into markup and JSON that can stand inside the page. Both functions copy
 * the input byte by byte and replace only a few ASCII characters, so UTF-8 letters pass unchanged.
 */
#include "tool/report/html.hpp"

#include <boost/json/serialize.hpp>

namespace velmora::tool {

// Text that is already escaped is escaped again: "&lt;" becomes "&amp;lt;". Call it once per text,
// where the text joins the markup.
Html escape_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return Html(std::move(escaped));
}

// Escaping runs on the serialized text, so object keys are covered as well as values.
std::string script_json(const boost::json::value& value) {
  const std::string json = boost::json::serialize(value);
  std::string escaped;
  escaped.reserve(json.size());
  // The three can only stand inside JSON strings, where \uXXXX means the same.
  for (const char c : json) {
    switch (c) {
      case '<':
        escaped += "\\u003c";
        break;
      case '>':
        escaped += "\\u003e";
        break;
      case '&':
        escaped += "\\u0026";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace velmora::tool
