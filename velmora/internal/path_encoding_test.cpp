/*
 * Runs tables of inputs through the path and cookie encoders and compares the exact output, then
 * checks which cookies are refused and how a path template is filled. The tests share no state.
 */
#include "velmora/internal/path_encoding.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "velmora/error.hpp"

namespace {

using namespace velmora::internal;

TEST(EncodeGamertag, KeepsUnreservedAndEncodesTheRest) {
  struct Case {
    std::string gamertag;
    const char* encoded;
  };
  // A dot is escaped when "." or ".." is the whole text, since such path segments would be
  // resolved away; "..." stays. The length 2 keeps the NUL byte in the last case.
  for (const Case& c :
       {Case{"Name#1234567", "Name%231234567"}, Case{"a b", "a%20b"},
        Case{"caf\xC3\xA9", "caf%C3%A9"}, Case{"a/b", "a%2Fb"}, Case{"Az09_.-~", "Az09_.-~"},
        Case{"", ""}, Case{".", "%2E"}, Case{"..", "%2E%2E"}, Case{"...", "..."}, Case{"%", "%25"},
        Case{std::string("\0\x7F", 2), "%00%7F"}}) {
    EXPECT_EQ(encode_gamertag(c.gamertag), c.encoded) << c.gamertag;
  }
}

TEST(EncodeCookieSegment, KeepsWhatAPathSegmentAllows) {
  struct Case {
    const char* cookie;
    const char* encoded;
  };
  // A percent sign followed by two hex digits is kept, so %2F stays as it is, while %g1% becomes
  // %25g1%25.
  for (const Case& c :
       {Case{"MTIz:NDU2+Nzg5=", "MTIz:NDU2+Nzg5="}, Case{"a/b", "a%2Fb"},
        Case{"a?b#c", "a%3Fb%23c"}, Case{" a ", "%20a%20"}, Case{"%2F%41", "%2F%41"},
        Case{"%g1%", "%25g1%25"}, Case{"\\\"<>^`{|}", "%5C%22%3C%3E%5E%60%7B%7C%7D"},
        Case{"!$&'()*,=@", "!$&'()*,=@"}, Case{"..", "%2E%2E"}}) {
    EXPECT_EQ(encode_cookie_segment(c.cookie), c.encoded) << c.cookie;
  }
}

TEST(CheckSessionCookie, RefusesWhatWouldBreakTheCookieHeader) {
  EXPECT_NO_THROW(check_session_cookie("abc+/= xyz"));
  EXPECT_NO_THROW(check_session_cookie(""));
  for (const std::string cookie : {"a;b", "a\rb", "a\nb", "a\tb", "\x1F", "\x7F"}) {
    EXPECT_THROW(check_session_cookie(cookie), velmora::Error);
  }
}

TEST(FillPath, FillsByPosition) {
  // The last argument is the largest 64-bit unsigned value; going through a signed type would turn
  // it into -1.
  EXPECT_EQ(
      fill_path("/a/%s/b/%d/%d", {"x", std::int64_t{-3}, std::uint64_t{18446744073709551615u}}),
      "/a/x/b/-3/18446744073709551615");
  EXPECT_THROW(fill_path("/%s/%s", {"x"}), std::logic_error);
  EXPECT_THROW(fill_path("/%s", {"x", "y"}), std::logic_error);
  EXPECT_THROW(fill_path("/%d", {"x"}), std::logic_error);
}

}  // namespace
