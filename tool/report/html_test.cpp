/*
 * Pins down both escapers and the joining of Html pieces. The JSON case also parses the escaped
 * text back, to show that the escaping changes the spelling and not the value.
 */
#include "tool/report/html.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <string>

#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

TEST(EscapeHtml, ReplacesTheFiveSpecialCharacters) {
  EXPECT_EQ(escape_html(R"(<script>alert("x")</script> O'Neil & Co)").text(),
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; O&#39;Neil &amp; Co");
  // The last letter takes two bytes in UTF-8, neither of them equal to an escaped character.
  EXPECT_EQ(escape_html("Verdansk Ü").text(), "Verdansk Ü");
  EXPECT_EQ(escape_html("").text(), "");
}

TEST(ScriptJson, NoTextCanEndTheScriptElement) {
  const boost::json::value value = {
      {"name", "</script><script>alert(1)</script>"}, {"comment", "<!-- & -->"}, {"n", 1.5}};
  const std::string json = script_json(value);
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(json.find('>'), std::string::npos) << json;
  EXPECT_EQ(json.find('&'), std::string::npos) << json;
  // Finding the escaped form shows that the characters were replaced, not dropped.
  EXPECT_NE(json.find(R"(\u003c/script\u003e)"), std::string::npos) << json;
  // It is still the same JSON.
  EXPECT_EQ(velmora::parse_json(json), value);
}

TEST(Html, LiteralsAndEscapedTextsJoin) {
  // Converts through the literal constructor, which leaves out the terminating zero.
  Html html = "<td class=\"num\">";
  html += escape_html("a < b");
  html += "</td>";
  EXPECT_EQ(html.text(), "<td class=\"num\">a &lt; b</td>");
  // The quote comes out as a reference while the literal tags on both sides stay markup.
  EXPECT_EQ((Html("<p>") + escape_html("\"") + "</p>").text(), "<p>&quot;</p>");
  EXPECT_TRUE(Html().empty());
}

}  // namespace
}  // namespace velmora::tool
