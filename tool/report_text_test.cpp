/*
 * Checks the report's text functions against literal results, from dates and numbers to escaped
 * HTML and JSON. The number table sends each value through three functions, and the JSON test
 * parses the escaped text again to show that its meaning is kept.
 */
#include "tool/report_text.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <limits>
#include <string>
#include <vector>

#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

TEST(ReportText, WritesMomentsInUtc) {
  EXPECT_EQ(iso8601_utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(iso8601_utc(1614574800), "2021-03-01T05:00:00Z");
  // This moment is 05:00:59, so the expected 05:00 shows that seconds are cut off, not rounded up.
  EXPECT_EQ(date_time_utc(1614574859), "2021-03-01 05:00");
  EXPECT_EQ(date_utc(1614574859), "2021-03-01");
  EXPECT_EQ(iso8601_utc(-1), "1969-12-31T23:59:59Z");
}

TEST(ReportText, WritesNumbers) {
  struct Case {
    std::optional<double> value;
    const char* shortest;
    const char* two_decimals;
    const char* percent;
  };
  // Rounding follows the stored binary value: 0.545 lies slightly above its decimal form and gives
  // 0.55, and its product with 100 lands just above 54.5 and gives 55%. The last three rows pin
  // the difference between an empty string and a dash.
  const std::vector<Case> cases = {
      {12, "12", "12.00", "1200%"},
      {0.2236, "0.2236", "0.22", "22%"},
      {1.005, "1.005", "1.00", "100%"},  // 1.005 is a little below in binary
      {0.545, "0.545", "0.55", "55%"},
      {-3.5, "-3.5", "-3.50", "-350%"},
      {std::nullopt, "", "\u2013", "\u2013"},
      {std::numeric_limits<double>::infinity(), "", "\u2013", "\u2013"},
      {std::numeric_limits<double>::quiet_NaN(), "", "\u2013", "\u2013"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortest_number(c.value), c.shortest);
    EXPECT_EQ(fixed_number(c.value, 2), c.two_decimals);
    EXPECT_EQ(percentage(c.value), c.percent);
  }
}

TEST(EscapeHtml, ReplacesTheFiveSpecialCharacters) {
  EXPECT_EQ(escape_html(R"(<script>alert("x")</script> O'Neil & Co)"),
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; O&#39;Neil &amp; Co");
  // Bytes outside ASCII must pass through unchanged.
  EXPECT_EQ(escape_html("Verdansk Ü"), "Verdansk Ü");
  EXPECT_EQ(escape_html(""), "");
}

TEST(ScriptJson, NoTextCanEndTheScriptElement) {
  const boost::json::value value = {
      {"name", "</script><script>alert(1)</script>"}, {"comment", "<!-- & -->"}, {"n", 1.5}};
  const std::string json = script_json(value);
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(json.find('>'), std::string::npos) << json;
  EXPECT_EQ(json.find('&'), std::string::npos) << json;
  // Shows that the characters were escaped and not merely dropped.
  EXPECT_NE(json.find(R"(\u003c/script\u003e)"), std::string::npos) << json;
  // It is still the same JSON.
  EXPECT_EQ(velmora::parse_json(json), value);
}

}  // namespace
}  // namespace velmora::tool
