/*
 * Pins the wording of a fetch's error lines by comparing whole strings, so one changed character
 * in a message fails here. The first test parses a table of error records from JSON text and runs
 * them through describe_error_record; the second calls http_status_text directly with a number and
 * a phrase. Both also feed in control characters and expect them back as visible text.
 */
#include "tool/fetch/error_description.hpp"

#include <gtest/gtest.h>

#include "velmora/json.hpp"

namespace {

using velmora::tool::describe_error_record;

TEST(DescribeErrorRecord, SaysWhatCameBackWithAHintWhereOneFits) {
  struct Case {
    const char* record;
    // Setting this does not bring the hint by itself: the Bad Gateway row sets it and gets none.
    // The two Not Found rows differ in this field alone, and the hint appears just for the true
    // one.
    bool names_the_player;
    const char* description;
  };
  // The braces form an initializer_list, whose elements need one common type, so each row spells
  // out Case.
  for (const Case& c : {
           Case{R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})", true,
                "the server answered with HTTP error status \"Not Found\"; check the player "
                "name, its letter case and its #number (Name#1234567)"},
           Case{R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})", false,
                "the server answered with HTTP error status \"Not Found\""},
           Case{R"({"status":"error","data":{"type":"http_error","message":"Bad Gateway"}})", true,
                "the server answered with HTTP error status \"Bad Gateway\""},
           Case{R"({"status":"error","data":{"type":"http_error","message":"",)"
                R"("status_code":420}})",
                true, "the server answered with HTTP error status 420"},
           // A wait beyond what a request waits: what the server asked for, not waited out.
           Case{R"({"status":"error","data":{"type":"http_error","message":"Too Many )"
                R"(Requests","retry_after":120}})",
                false,
                "the server answered with HTTP error status \"Too Many Requests\" and asked to "
                "wait 120 s, longer than the 60 s a request waits at most, so it was not waited "
                "out; run again later"},
           Case{R"({"status":"error","data":{"type":"http_error","message":"",)"
                R"("status_code":503,"retry_after":3600}})",
                false,
                "the server answered with HTTP error status 503 and asked to wait 3600 s, longer "
                "than the 60 s a request waits at most, so it was not waited out; run again later"},
           Case{R"({"status":"error","data":{"type":"timeout","message":"the request did not )"
                R"(complete within 30 seconds"}})",
                true, "the request did not complete within 30 seconds; run again later"},
           Case{R"({"status":"error","data":{"type":"timeout"}})", false,
                "the request timed out; run again later"},
           Case{R"({"status":"error","data":{"message":"Not permitted: user not found"}})", true,
                "the API answered with an error: Not permitted: user not found"},
           Case{R"({"status":"error","data":{}})", true,
                "the API answered with an error: (no message)"},
           Case{R"({"status":"failed"})", false, "the API answered with an error: (no message)"},
           // What the server sent is shown escaped, never as control sequences.
           Case{R"({"status":"error","data":{"type":"http_error","message":"No\u001b[2J\r\n"}})",
                false, "the server answered with HTTP error status \"No\\x1b[2J\\x0d\\x0a\""},
           Case{R"({"status":"error","data":{"message":"caf\u00e9 \\ \u009b"}})", false,
                "the API answered with an error: caf\\xc3\\xa9 \\x5c \\xc2\\x9b"},
       }) {
    EXPECT_EQ(describe_error_record(velmora::parse_json(c.record), c.names_the_player),
              c.description)
        << c.record;
  }
}

TEST(HttpStatusText, NamesTheNumberAndAnyPhraseEscaped) {
  EXPECT_EQ(velmora::tool::http_status_text(502, "Bad Gateway"),
            R"(HTTP status 502 "Bad Gateway")");
  // An empty phrase drops the quotes as well as the words.
  EXPECT_EQ(velmora::tool::http_status_text(420, ""), "HTTP status 420");
  // The argument holds a real ESC byte, while the expected text is a raw literal in which \x1b is
  // four visible characters.
  EXPECT_EQ(velmora::tool::http_status_text(500, "\x1b[2J"), R"(HTTP status 500 "\x1b[2J")");
}

}  // namespace
