/*
 * Exercises the three steps that turn a response body into JSON, each on its own: a content type
 * is mapped to a canonical charset name, bytes are converted to UTF-8 by that name, and the text
 * is parsed. The first two tables print the content type on failure, which tells the rows apart.
 * The last test compares whole error messages, because they quote text that a server chose.
 */
#include "velmora/internal/content_type.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "velmora/error.hpp"

namespace {

using velmora::internal::decode_to_utf8;
using velmora::internal::json_charset;
using velmora::internal::parse_body;

TEST(JsonCharset, JsonTypesAndTheirCharsets) {
  struct Case {
    const char* content_type;
    const char* charset;
  };
  for (const Case& c : {Case{"application/json", "utf-8"}, Case{"APPLICATION/JSON", "utf-8"},
                        Case{" application/json ; charset=UTF-8", "utf-8"},
                        Case{"application/json; charset=\"utf8\"", "utf-8"},
                        Case{"application/vnd.api+json", "utf-8"},
                        Case{"application/problem+json; charset=ISO-8859-1", "iso-8859-1"},
                        Case{"application/json; boundary=x; charset=latin1", "iso-8859-1"},
                        Case{"application/json; charset=US-ASCII", "us-ascii"},
                        Case{"application/json; charset", "utf-8"}}) {
    EXPECT_EQ(json_charset(c.content_type), c.charset) << c.content_type;
  }
}

TEST(JsonCharset, OtherTypesAndCharsetsFail) {
  // A plain search for "json" would accept several of these: application/+json has nothing before
  // its suffix, and application/json+xml ends in another one.
  for (const char* content_type :
       {"", "text/html", "text/plain; charset=utf-8", "application/jsonx", "application/+json",
        "application/json+xml", "json", "application/json; charset=utf-16",
        "application/json; charset=windows-1252"}) {
    EXPECT_THROW(json_charset(content_type), velmora::Error) << content_type;
  }
}

TEST(DecodeToUtf8, Latin1AndAscii) {
  // Latin-1 code points equal their byte values, so 0xE9 becomes the two bytes C3 A9 and 0xFF
  // becomes C3 BF.
  EXPECT_EQ(decode_to_utf8("caf\xE9 \xFF", "iso-8859-1"), "caf\xC3\xA9 \xC3\xBF");
  EXPECT_EQ(decode_to_utf8("plain", "us-ascii"), "plain");
  EXPECT_THROW(decode_to_utf8("caf\xE9", "us-ascii"), velmora::Error);
  EXPECT_EQ(decode_to_utf8("caf\xC3\xA9", "utf-8"), "caf\xC3\xA9");
}

TEST(ParseBody, WhiteSpaceIsNullAndTheRestMustBeJson) {
  EXPECT_TRUE(parse_body("").is_null());
  EXPECT_TRUE(parse_body(" \r\n\t").is_null());
  // Boost.JSON writes doubles with an exponent, hence 2.5E0, while the integer 1 stays as it is.
  EXPECT_EQ(boost::json::serialize(parse_body(" [1, 2.5] ")), "[1,2.5E0]");
  EXPECT_THROW(parse_body("<html>"), velmora::JsonError);
  // A lone 0xE9 is not valid UTF-8, and the parser refuses it even inside a string.
  EXPECT_THROW(parse_body("\"caf\xE9\""), velmora::JsonError);
}

TEST(JsonCharset, ServerTextInMessagesIsEscaped) {
  struct Case {
    std::string content_type;
    std::string message;
  };
  // The backslash itself is escaped as \x5c, so an escape in a message cannot be confused with the
  // server's own text. The long type is cut after 80 characters: "text/" gives 5, 75 letters
  // follow, then three dots.
  for (const Case& c :
       {Case{"text/html\x1b[2j\x07",
             "the response is not JSON (content type: text/html\\x1b[2j\\x07)"},
        Case{"text/\xc3\xa9\\", "the response is not JSON (content type: text/\\xc3\\xa9\\x5c)"},
        Case{"application/json; charset=x\x1b]0:title\x07",
             "the response uses the unsupported charset 'x\\x1b]0:title\\x07'"},
        Case{"text/" + std::string(100, 'a'),
             "the response is not JSON (content type: text/" + std::string(75, 'a') + "...)"}}) {
    try {
      json_charset(c.content_type);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const velmora::Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
