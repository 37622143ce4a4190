// File: text that may go into the report page as it is.
//
// Every text from the data (player, mode and map names, anything the API
// sent) must be escaped before it reaches the page, or a name such as
// "<script>..." would run as the page's own. Html makes that the default: it
// is made only by escape_html() from any text, and from literals of the
// page's own markup in the code. The page writer takes Html everywhere, so
// a text that was not escaped does not compile where markup is expected.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::tool {

class Html {
 public:
  Html() = default;

  /** Markup written in the code, such as "<td class=\"num\">". Only for literals. */
  template <std::size_t N>
  Html(const char (&literal)[N]) : text_(literal, N - 1) {}

  /** The markup, ready for the page. */
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

  Html& operator+=(const Html& more) {
    text_ += more.text_;
    return *this;
  }
  friend Html operator+(Html first, const Html& second) { return first += second; }

  friend Html escape_html(std::string_view text);

 private:
  explicit Html(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

/**
 * `text` with &, <, >, " and ' replaced by character references, for element
 * content and attribute values alike.
 */
Html escape_html(std::string_view text);

/**
 * `value` as JSON for a <script type="application/json"> element: every "<"
 * written as \u003c (also ">" and "&"), so no text in it can end the element.
 */
std::string script_json(const boost::json::value& value);

}  // namespace velmora::tool
