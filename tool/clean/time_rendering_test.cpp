/*
 * Checks the renderers of durations and moments, and the parser that reads duration texts back,
 * against tables of inputs and expected texts. Most inputs are written as JSON text and parsed
 * first, so a converter sees the same number kind, integer or real, that a document would give it.
 * The converters are tested one at a time for rendering, for texts they pass through and for
 * values they refuse. The recursive replacement is then run over whole documents for key choice,
 * repeat runs and failures, and the last test feeds converter output to the parser. The tests
 * share no state, so their order does not matter.
 */
#include "tool/clean/time_rendering.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

using ::testing::HasSubstr;

// A number or text as the reader gives it: "1500" is an integer, "1500.0" a real.
boost::json::value json(const std::string& text) { return velmora::parse_json(text); }

// One row of a rendering table, shared by the tests of all three converters. The input stays text
// because its spelling decides the number kind: "1500" and "1500.0" must render differently as
// milliseconds.
struct Rendering {
  std::string input;  // JSON text
  std::string expected;
};

TEST(ConvertDurationSeconds, RendersNumbers) {
  // The negative rows pin the floor step: -0.5 lies in day -1 with 86399.5 seconds left, which
  // truncates to 23:59:59. The last rows are the ends of the signed and unsigned 64-bit ranges,
  // where going through a double would lose seconds. 1.5e20 is beyond both ranges as a number of
  // seconds, yet its day count still fits.
  const std::vector<Rendering> cases = {
      {"90061", "1 Days 1 Hours 1 Minutes 1 Seconds"},
      {"123.45", "0 Days 0 Hours 2 Minutes 3 Seconds"},
      {"0", "0 Days 0 Hours 0 Minutes 0 Seconds"},
      {"1", "0 Days 0 Hours 0 Minutes 1 Seconds"},
      {"86400", "1 Days 0 Hours 0 Minutes 0 Seconds"},
      {"-5", "-1 Days 23 Hours 59 Minutes 55 Seconds"},
      {"-0.5", "-1 Days 23 Hours 59 Minutes 59 Seconds"},
      {"-86400", "-1 Days 0 Hours 0 Minutes 0 Seconds"},
      {"-86401", "-2 Days 23 Hours 59 Minutes 59 Seconds"},
      {"-0.0", "0 Days 0 Hours 0 Minutes 0 Seconds"},
      {"59.999", "0 Days 0 Hours 0 Minutes 59 Seconds"},
      {"1.0", "0 Days 0 Hours 0 Minutes 1 Seconds"},
      {"1e15", "11574074074 Days 1 Hours 46 Minutes 40 Seconds"},
      {"1.5e20", "1736111111111111 Days 2 Hours 40 Minutes 0 Seconds"},
      // The remainder of a tiny negative value stays below a whole day.
      {"-1e-20", "-1 Days 23 Hours 59 Minutes 59 Seconds"},
      {"-9223372036854775808", "-106751991167301 Days 8 Hours 29 Minutes 52 Seconds"},
      {"9223372036854775807", "106751991167300 Days 15 Hours 30 Minutes 7 Seconds"},
      {"18446744073709551615", "213503982334601 Days 7 Hours 0 Minutes 15 Seconds"},
  };
  for (const Rendering& c : cases) {
    // The input is streamed into the message because every row fails at this same line.
    EXPECT_EQ(convert_duration_seconds(json(c.input)), boost::json::value(c.expected)) << c.input;
  }
}

TEST(ConvertDurationSeconds, ReturnsTextsUnchanged) {
  // "12" and the empty text show that the content of a text is not examined here, unlike in the
  // milliseconds converter.
  for (const char* text : {"0 Days 5 Hours 12 Minutes 3 Seconds", "12", ""}) {
    EXPECT_EQ(convert_duration_seconds(boost::json::value(text)), boost::json::value(text));
  }
}

TEST(ConvertDurationSeconds, RefusesWhatIsNoNumber) {
  // 1e300 is finite, but its day count of about 1.16e295 does not fit an int64, so it is refused
  // along with NaN and the infinities.
  for (const char* input :
       {"{}", "[]", "null", "true", "NaN", "Infinity", "-Infinity", "1e300", "-1e300"}) {
    EXPECT_THROW(convert_duration_seconds(json(input)), std::invalid_argument) << input;
  }
}

TEST(ConvertDurationMilliseconds, RendersNumbersInTheirOwnKind) {
  // 754123 is 12 whole minutes (720000) with 34123 left, hence 34 seconds and 123 milliseconds.
  // For -1 the floor gives minute -1 and leaves 59999. Reals stay real in each part, so -0.0 keeps
  // its sign in the minutes, and 1e300 renders because its minute count never has to fit an
  // integer.
  const std::vector<Rendering> cases = {
      {"754123", "12 Minutes 34 Seconds 123 Milliseconds"},
      {"1500.5", "0.0 Minutes 1.0 Seconds 500.5 Milliseconds"},
      {"-1", "-1 Minutes 59 Seconds 999 Milliseconds"},
      {"7200000", "120 Minutes 0 Seconds 0 Milliseconds"},
      {"1500.0", "0.0 Minutes 1.0 Seconds 500.0 Milliseconds"},
      {"1500", "0 Minutes 1 Seconds 500 Milliseconds"},
      {"0", "0 Minutes 0 Seconds 0 Milliseconds"},
      {"0.0001", "0.0 Minutes 0.0 Seconds 0.0001 Milliseconds"},
      {"1e-07", "0.0 Minutes 0.0 Seconds 1e-07 Milliseconds"},
      {"-1500.5", "-1.0 Minutes 58.0 Seconds 499.5 Milliseconds"},
      {"-0.0", "-0.0 Minutes 0.0 Seconds 0.0 Milliseconds"},
      {"1e300", "1.6666666666666668e+295 Minutes 36.0 Seconds 160.0 Milliseconds"},
      {"-9223372036854775808", "-153722867280913 Minutes 4 Seconds 192 Milliseconds"},
      {"9223372036854775807", "153722867280912 Minutes 55 Seconds 807 Milliseconds"},
      {"18446744073709551615", "307445734561825 Minutes 51 Seconds 615 Milliseconds"},
  };
  for (const Rendering& c : cases) {
    EXPECT_EQ(convert_duration_milliseconds(json(c.input)), boost::json::value(c.expected))
        << c.input;
  }
}

TEST(ConvertDurationMilliseconds, ReturnsTextsWithMinutesUnchanged) {
  // The bare word "Minutes" is enough to pass: the test is for containing the word, not for a
  // well-formed duration.
  for (const char* text : {"12 Minutes 34 Seconds 123 Milliseconds", "Minutes"}) {
    EXPECT_EQ(convert_duration_milliseconds(boost::json::value(text)), boost::json::value(text));
  }
}

TEST(ConvertDurationMilliseconds, RefusesOtherTextsAndNonNumbers) {
  // "12 minutes" is refused because the search for "Minutes" is case-sensitive. Digits inside a
  // text are not taken as a number either.
  for (const char* input : {"\"754123\"", "\"12 minutes\"", "\"\"", "{}", "[]", "null", "false",
                            "NaN", "Infinity", "-Infinity"}) {
    EXPECT_THROW(convert_duration_milliseconds(json(input)), std::invalid_argument) << input;
  }
}

TEST(EpochToHumanReadable, RendersUtcMoments) {
  // 0.9999996 rounds to 1000000 microseconds and so shows second 1, while 1614574800.9 stays at
  // second 00 because the remaining fraction is dropped, not rounded. 43199 and 43200 straddle
  // noon, where AM turns to PM. The two rows for 2100 are 59 days apart, since that year has no
  // February 29.
  const std::vector<Rendering> cases = {
      {"1614574800", "GMT: Monday, March 01, 2021 05:00:00 AM"},
      {"1614574800.9", "GMT: Monday, March 01, 2021 05:00:00 AM"},
      {"0.9999996", "GMT: Thursday, January 01, 1970 12:00:01 AM"},
      {"-0.5", "GMT: Wednesday, December 31, 1969 11:59:59 PM"},
      {"0", "GMT: Thursday, January 01, 1970 12:00:00 AM"},
      {"0.0", "GMT: Thursday, January 01, 1970 12:00:00 AM"},
      {"43200", "GMT: Thursday, January 01, 1970 12:00:00 PM"},
      {"43199", "GMT: Thursday, January 01, 1970 11:59:59 AM"},
      {"-31536000", "GMT: Wednesday, January 01, 1969 12:00:00 AM"},
      {"951782400", "GMT: Tuesday, February 29, 2000 12:00:00 AM"},
      {"4102444800", "GMT: Friday, January 01, 2100 12:00:00 AM"},
      {"4107542400", "GMT: Monday, March 01, 2100 12:00:00 AM"},
      {"1000000000.5", "GMT: Sunday, September 09, 2001 01:46:40 AM"},
      // Half a microsecond below zero rounds to even (zero), not down into 1969.
      {"-5e-07", "GMT: Thursday, January 01, 1970 12:00:00 AM"},
      {"0.9999995", "GMT: Thursday, January 01, 1970 12:00:01 AM"},
      {"-62135596800", "GMT: Monday, January 01, 0001 12:00:00 AM"},
      {"253402300799", "GMT: Friday, December 31, 9999 11:59:59 PM"},
  };
  for (const Rendering& c : cases) {
    EXPECT_EQ(epoch_to_human_readable(json(c.input)), boost::json::value(c.expected)) << c.input;
  }
}

TEST(EpochToHumanReadable, ReturnsTextsUnchanged) {
  // The second text holds only digits and still comes back as it is, not rendered as a moment.
  for (const char* text : {"GMT: Monday, March 01, 2021 05:00:00 AM", "1614574800"}) {
    EXPECT_EQ(epoch_to_human_readable(boost::json::value(text)), boost::json::value(text));
  }
}

TEST(EpochToHumanReadable, RefusesNonNumbersAndMomentsOutsideFourDigitYears) {
  // -62135596801 and 253402300800 each lie one second outside the limits that the rendering table
  // accepts. -62135596800.5 shows that a fraction of a second below the lower limit is refused
  // too.
  for (const char* input :
       {"{}", "[]", "null", "true", "NaN", "Infinity", "-Infinity", "-62135596801", "253402300800",
        "-62135596800.5", "253402300800.0", "1e20", "-1e20", "-9223372036854775808",
        "9223372036854775807", "18446744073709551615"}) {
    EXPECT_THROW(epoch_to_human_readable(json(input)), std::invalid_argument) << input;
  }
}

TEST(ReplaceTimeAndDurationRecursive, RendersEveryTimeKeyWhereItStands) {
  // Keys match as a whole and by name alone: "timesSelectedAsSquadLeader" and "percentTimeMoving"
  // are rendered as seconds, "durationTotal" is not. "kills" holds the same 90061 as the nested
  // "timePlayed" but must stay a number, and the array element "time" is a value, not a key.
  boost::json::value data = json(R"({
    "timePlayedTotal": 1, "timePlayed": 2, "objTime": 3, "time": 4, "timeProne": 5,
    "timeSpentAsPassenger": 6, "timeSpentAsDriver": 7, "timeOnPoint": 8,
    "timeWatchingKillcams": 9, "timeCrouched": 10, "timesSelectedAsSquadLeader": 11,
    "longestTimeSpentOnWeapon": 12, "avgLifeTime": 13.5, "percentTimeMoving": 14,
    "kills": 90061,
    "matches": [
      {"utcStartSeconds": 0, "utcEndSeconds": 1614574800.9, "duration": 754123,
       "player": {"timePlayed": 90061, "name": "x"}},
      [{"duration": 1500.0}], 7, "time"
    ],
    "durationTotal": 5
  })");
  replace_time_and_duration_recursive(data);
  const boost::json::value expected = json(R"({
    "timePlayedTotal": "0 Days 0 Hours 0 Minutes 1 Seconds",
    "timePlayed": "0 Days 0 Hours 0 Minutes 2 Seconds",
    "objTime": "0 Days 0 Hours 0 Minutes 3 Seconds",
    "time": "0 Days 0 Hours 0 Minutes 4 Seconds",
    "timeProne": "0 Days 0 Hours 0 Minutes 5 Seconds",
    "timeSpentAsPassenger": "0 Days 0 Hours 0 Minutes 6 Seconds",
    "timeSpentAsDriver": "0 Days 0 Hours 0 Minutes 7 Seconds",
    "timeOnPoint": "0 Days 0 Hours 0 Minutes 8 Seconds",
    "timeWatchingKillcams": "0 Days 0 Hours 0 Minutes 9 Seconds",
    "timeCrouched": "0 Days 0 Hours 0 Minutes 10 Seconds",
    "timesSelectedAsSquadLeader": "0 Days 0 Hours 0 Minutes 11 Seconds",
    "longestTimeSpentOnWeapon": "0 Days 0 Hours 0 Minutes 12 Seconds",
    "avgLifeTime": "0 Days 0 Hours 0 Minutes 13 Seconds",
    "percentTimeMoving": "0 Days 0 Hours 0 Minutes 14 Seconds",
    "kills": 90061,
    "matches": [
      {"utcStartSeconds": "GMT: Thursday, January 01, 1970 12:00:00 AM",
       "utcEndSeconds": "GMT: Monday, March 01, 2021 05:00:00 AM",
       "duration": "12 Minutes 34 Seconds 123 Milliseconds",
       "player": {"timePlayed": "1 Days 1 Hours 1 Minutes 1 Seconds", "name": "x"}},
      [{"duration": "0.0 Minutes 1.0 Seconds 500.0 Milliseconds"}], 7, "time"
    ],
    "durationTotal": 5
  })");
  // Equality of Boost.JSON objects ignores member order, so this alone would miss a member that
  // was removed and added again at the end.
  EXPECT_EQ(data, expected);
  // Same members in the same order, as the file shows them.
  EXPECT_EQ(format_json(data), format_json(expected));
}

TEST(ReplaceTimeAndDurationRecursive, SecondPassChangesNothing) {
  // The values are negative, fractional and above the int64 range, so the second run meets unusual
  // texts such as "-1 Days ..." and "0.0 Minutes ...". Each converter has to recognize its own
  // output, or the second call would throw.
  boost::json::value data = json(R"({"a": [{"time": -0.5, "utcStartSeconds": -0.5,
    "duration": -1, "nested": {"timePlayed": 18446744073709551615, "duration": 1500.5}}]})");
  replace_time_and_duration_recursive(data);
  // The copy has to be taken between the two calls, since the replacement works in place.
  const boost::json::value once = data;
  replace_time_and_duration_recursive(data);
  EXPECT_EQ(data, once);
  EXPECT_EQ(format_json(data), format_json(once));
}

TEST(ReplaceTimeAndDurationRecursive, LeavesOtherValuesAlone) {
  // Covers roots that are no object, a text equal to a key name, and keys that merely resemble
  // one: "times" and "timePlayedX".
  for (const char* input : {"null", "true", "12", "1.5", "\"timePlayed\"", "[]", "{}",
                            R"({"times": {"x": 1}, "timePlayedX": 5})"}) {
    boost::json::value data = json(input);
    replace_time_and_duration_recursive(data);
    EXPECT_EQ(data, json(input)) << input;
  }
}

// A document that must be refused and the key that the message has to name.
struct Failure {
  std::string document;
  std::string key;
};

TEST(ReplaceTimeAndDurationRecursive, FailsNamingTheKey) {
  // In the first and last rows the inner value could be rendered, but the outer key is the one
  // named, because a value under a time key is handed to its converter and not walked.
  const std::vector<Failure> cases = {
      {R"({"time": {"timePlayed": 5}})", "time"},
      {R"({"timePlayed": [1]})", "timePlayed"},
      {R"({"percentTimeMoving": null})", "percentTimeMoving"},
      {R"({"avgLifeTime": true})", "avgLifeTime"},
      {R"({"objTime": NaN})", "objTime"},
      {R"({"timeProne": 1e300})", "timeProne"},
      {R"({"utcStartSeconds": {}})", "utcStartSeconds"},
      {R"({"utcEndSeconds": null})", "utcEndSeconds"},
      {R"({"utcEndSeconds": Infinity})", "utcEndSeconds"},
      {R"({"utcStartSeconds": 1e20})", "utcStartSeconds"},
      {R"({"duration": "754123"})", "duration"},
      {R"({"duration": []})", "duration"},
      {R"({"duration": null})", "duration"},
      {R"({"duration": -Infinity})", "duration"},
      {R"([{"x": {"duration": {"duration": 5}}}])", "duration"},
  };
  for (const Failure& c : cases) {
    // Parsing stays outside the try block, so a document that does not parse is not mistaken for
    // the expected failure.
    boost::json::value data = json(c.document);
    try {
      replace_time_and_duration_recursive(data);
      // ADD_FAILURE records the error and lets the loop go on to the remaining rows, where FAIL
      // would leave the test.
      ADD_FAILURE() << "no failure for " << c.document;
    } catch (const std::runtime_error& error) {
      // The converters throw std::invalid_argument, which is no std::runtime_error, so reaching
      // this line also shows that the walk translated the exception. The closing quote after the
      // key keeps "time" from matching a message about "timePlayed".
      EXPECT_THAT(error.what(), HasSubstr("cannot render \"" + c.key + "\"")) << c.document;
    }
  }
}

TEST(ReplaceTimeAndDurationRecursive, StopsAtTheFirstValueItCannotRender) {
  // Boost.JSON keeps members in insertion order, so "time" is rendered before "duration" fails,
  // and "timePlayed" is never reached and keeps its 60.
  boost::json::value data = json(R"({"time": 60, "duration": "754123", "timePlayed": 60})");
  EXPECT_THROW(replace_time_and_duration_recursive(data), std::runtime_error);
  EXPECT_EQ(data, json(R"({"time": "0 Days 0 Hours 1 Minutes 0 Seconds",
                            "duration": "754123", "timePlayed": 60})"));
}

TEST(ReplaceTimeAndDurationRecursive, MessageDescribesTheValue) {
  boost::json::value data = json(R"({"duration": "754123"})");
  try {
    replace_time_and_duration_recursive(data);
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "cannot render \"duration\": expected a number of milliseconds or a text with "
                 "\"Minutes\", found the text \"754123\"");
  }
}

}  // namespace
TEST(ParseDurationText, ReadsBackWhatTheConvertersWrite) {
  // Seconds: exact, through the whole range the writer covers.
  for (const std::int64_t seconds :
       {std::int64_t{0}, std::int64_t{-5}, std::int64_t{59}, std::int64_t{90061},
        std::int64_t{-86401}, std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min()}) {
    // For the int64 minimum the text has -106751991167301 days, which alone are 30592 seconds
    // below the int64 range; only the hours, minutes and seconds bring the sum back into it. The
    // parser must still return the exact integer.
    const boost::json::value text = convert_duration_seconds(seconds);
    EXPECT_EQ(parse_duration_text(text.as_string()), boost::json::value(seconds)) << text;
  }
  // Milliseconds: whole seconds stay integers, the rest become reals.
  struct Case {
    boost::json::value milliseconds;
    boost::json::value seconds;
  };
  // -1 is written as "-1 Minutes 59 Seconds 999 Milliseconds" and read as -60 + 59 + 0.999 =
  // -0.001. The 0.0 row stays a real although its count is whole, because its parts are written as
  // reals.
  for (const Case& c :
       {Case{754000, 754}, Case{754123, 754.123}, Case{-1, -0.001}, Case{-60000, -60},
        Case{876942.5, 876.9425}, Case{1500.5, 1.5005}, Case{0.0, 0.0}}) {
    const boost::json::value text = convert_duration_milliseconds(c.milliseconds);
    const std::optional<boost::json::value> seconds = parse_duration_text(text.as_string());
    // ASSERT ends the test here, since the lines below dereference the optional.
    ASSERT_TRUE(seconds.has_value()) << text;
    // The kind is compared on its own because to_number turns an integer into a double and would
    // hide a 754.0 returned for 754.
    EXPECT_EQ(seconds->kind(), c.seconds.kind()) << text;
    EXPECT_DOUBLE_EQ(seconds->to_number<double>(), c.seconds.to_number<double>()) << text;
  }
  // A rendered moment is a converter's output too, but it is no duration, so the parser returns
  // nothing for it.
  EXPECT_FALSE(parse_duration_text("GMT: Monday, March 01, 2021 05:00:00 AM").has_value());
  EXPECT_FALSE(parse_duration_text("").has_value());
}

}  // namespace velmora::tool
