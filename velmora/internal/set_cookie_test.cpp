/*
 * Checks both parsers through tables of literal inputs, passing a fixed current time so that no
 * result depends on the clock. The date tests call parse_cookie_date directly; the field tests
 * reach it again through Expires attributes. Each expectation prints its input, which tells the
 * failing row of a table.
 */
#include "velmora/internal/set_cookie.hpp"

#include <gtest/gtest.h>

namespace {

using velmora::internal::parse_cookie_date;
using velmora::internal::parse_set_cookie;

// 2021-03-01T05:00:00Z
constexpr std::int64_t kNow = 1614574800;

TEST(ParseCookieDate, FormsServersSend) {
  struct Case {
    const char* text;
    std::int64_t seconds;
  };
  // The last row has a two-digit year below 70, which lands in 2069 and not in 1969.
  for (const Case& c :
       {Case{"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        Case{"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        Case{"Sun Nov  6 08:49:37 1994", 784111777}, Case{"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        Case{"Mon, 01-Mar-2021 05:00:00 GMT", kNow},
        Case{"Sat, 29 Feb 2020 23:59:59 GMT", 1583020799},
        Case{"01 Jan 69 00:00:00", 3124224000}}) {
    EXPECT_EQ(parse_cookie_date(c.text), c.seconds) << c.text;
  }
}

// The rows fail at different stages: some leave a slot empty (no time, or "Foo" as the month),
// others fill all four and then fail the range checks, such as day 32, 30 February, hour 24 or the
// year 1600.
TEST(ParseCookieDate, InvalidDatesAreNothing) {
  for (const char* text : {"", "tomorrow", "Sun, 06 Nov 1994", "Sun, 32 Nov 1994 08:49:37 GMT",
                           "Fri, 30 Feb 2021 00:00:00 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
                           "Sun, 06 Nov 1600 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(parse_cookie_date(text).has_value()) << text;
  }
}

TEST(ParseSetCookie, NameValueAndLife) {
  struct Case {
    const char* field;
    const char* name;
    const char* value;
    bool expired;
  };
  // An Expires equal to kNow is already expired, one second later is not. Rows with both
  // attributes give them opposite verdicts, in either order.
  for (const Case& c : {
           Case{"a=1", "a", "1", false},
           Case{" a = x y ; Path=/; Secure; HttpOnly", "a", "x y", false},
           Case{"a=", "a", "", false},
           Case{"a=b=c", "a", "b=c", false},
           Case{"a=1; Max-Age=0", "a", "1", true},
           Case{"a=1; max-age=-5", "a", "1", true},
           Case{"a=1; Max-Age=60", "a", "1", false},
           Case{"a=1; Max-Age=oops", "a", "1", false},
           Case{"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "a", "1", true},
           Case{"a=1; expires=Mon, 01-Mar-2021 05:00:00 GMT", "a", "1", true},
           Case{"a=1; Expires=Mon, 01-Mar-2021 05:00:01 GMT", "a", "1", false},
           Case{"a=1; Expires=not a date", "a", "1", false},
           Case{"a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "a", "1", false},
           Case{"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0", "a", "1", true},
           Case{"a=1; Max-Age=99999999999999999999999", "a", "1", false},
       }) {
    const auto cookie = parse_set_cookie(c.field, kNow);
    // This has to be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(cookie.has_value()) << c.field;
    EXPECT_EQ(cookie->name, c.name) << c.field;
    EXPECT_EQ(cookie->value, c.value) << c.field;
    EXPECT_EQ(cookie->expired, c.expired) << c.field;
  }
}

TEST(ParseSetCookie, FieldsThatSetNoCookie) {
  // In "; a=1" the pair ends at the first semicolon and is empty; the later "a=1" counts as an
  // attribute.
  for (const char* field : {"", "novalue", "=1", " =1; Path=/", "; a=1"}) {
    EXPECT_FALSE(parse_set_cookie(field, kNow).has_value()) << field;
  }
}

}  // namespace
