/*
 * Pins down the text that format_real and format_json produce by comparing whole strings where it
 * can. Two parameterized suites take their cases from tables, one of doubles and one of JSON
 * documents read with parse_json; the plain tests cover reading back, line endings, ASCII output,
 * invalid UTF-8 and the size bound. The document tests pass the line ending explicitly, so the
 * platform's default does not affect the expected texts.
 */
#include "tool/store/json_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "velmora/json.hpp"

namespace {

using velmora::parse_json;
using velmora::tool::format_json;
using velmora::tool::format_real;

struct RealCase {
  double value;
  const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and prints a failing case as its
// expected text instead of as raw bytes.
void PrintTo(const RealCase& c, std::ostream* out) { *out << c.expected; }

class FormatReal : public ::testing::TestWithParam<RealCase> {};

// Comparing texts instead of doubles lets NaN and -0.0 be cases too: NaN is unequal to itself, and
// -0.0 compares equal to 0.0.
TEST_P(FormatReal, ShortestRoundTripWithTheExponentRule) {
  EXPECT_EQ(format_real(GetParam().value), GetParam().expected);
}

// Several cases sit on the two switches to the exponent form: 0.0001 (exponent -4) stays plain
// while 0.00001 (-5) becomes 1e-05, and 1e15 stays plain while 1e16 becomes 1e+16.
// 9999999999999998.0 is the largest double below 1e16; 5e-324 and 1.7976931348623157e308 are the
// smallest and largest positive finite doubles.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FormatReal,
    ::testing::Values(
        RealCase{1.0, "1.0"}, RealCase{0.0, "0.0"}, RealCase{-0.0, "-0.0"}, RealCase{0.1, "0.1"},
        RealCase{123.45, "123.45"}, RealCase{0.0001, "0.0001"}, RealCase{0.00001, "1e-05"},
        RealCase{1e16, "1e+16"}, RealCase{1e15, "1000000000000000.0"},
        RealCase{9999999999999998.0, "9999999999999998.0"}, RealCase{2.5e-07, "2.5e-07"},
        RealCase{1.5e300, "1.5e+300"}, RealCase{5e-324, "5e-324"}, RealCase{1e-07, "1e-07"},
        RealCase{500.5, "500.5"}, RealCase{-1.5, "-1.5"}, RealCase{123456789.125, "123456789.125"},
        RealCase{0.30000000000000004, "0.30000000000000004"},
        RealCase{1.7976931348623157e308, "1.7976931348623157e+308"},
        RealCase{1614574800.9, "1614574800.9"}, RealCase{0.000123, "0.000123"},
        RealCase{1.2345e-5, "1.2345e-05"}, RealCase{1e100, "1e+100"},
        RealCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
        RealCase{std::numeric_limits<double>::infinity(), "Infinity"},
        RealCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

// get_double requires the parsed value to hold a double, so the text must also be recognizable as
// a real. 1e-310 is subnormal and has fewer bits of precision than a normal double.
TEST(FormatReal, ReadsBackToTheSameDouble) {
  for (double value : {0.1, 1.0 / 3, 2.0 / 3 * 1e20, 6.02214076e23, 1e-310, 123456.789e-10}) {
    EXPECT_EQ(parse_json(format_real(value)).get_double(), value) << format_real(value);
  }
}

struct DocumentCase {
  // Becomes part of the test's name through the lambda at the instantiation, so it must be unique
  // and hold only letters, digits and underscores.
  const char* name;
  const char* input;  // read with the project's reader
  const char* expected;
};

class FormatJson : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(FormatJson, WritesTheFileFormat) {
  EXPECT_EQ(format_json(parse_json(GetParam().input), "\n"), GetParam().expected);
}

// The kind of a number decides its layout, not its size: 10000000000000000 is read as an integer
// and written in full, while 1e16 is a real and becomes 1e+16. 18446744073709551615 is the largest
// unsigned 64-bit integer. The emoji is U+1F600; less 0x10000 that leaves 0xF600, whose upper ten
// bits give d83d and lower ten de00.
INSTANTIATE_TEST_SUITE_P(
    Documents, FormatJson,
    ::testing::Values(
        DocumentCase{"null", "null", "null"},
        DocumentCase{"booleans", "[true,false]", "[\n    true,\n    false\n]"},
        DocumentCase{"empty_object", "{}", "{}"}, DocumentCase{"empty_array", "[]", "[]"},
        DocumentCase{"nested", R"({"a": {"b": [1, {}, []], "c": "x"}, "d": 2.0})",
                     "{\n    \"a\": {\n        \"b\": [\n            1,\n            {},\n"
                     "            []\n        ],\n        \"c\": \"x\"\n    },\n    \"d\": 2.0\n}"},
        DocumentCase{"big_integer_in_full", "[10000000000000000, 1e16, -5, 18446744073709551615]",
                     "[\n    10000000000000000,\n    1e+16,\n    -5,\n    18446744073709551615\n]"},
        DocumentCase{"non_finite", "[NaN, Infinity, -Infinity]",
                     "[\n    NaN,\n    Infinity,\n    -Infinity\n]"},
        DocumentCase{"accented", "\"caf\xc3\xa9\"", "\"caf\\u00e9\""},
        DocumentCase{"emoji_surrogate_pair", "\"\xf0\x9f\x98\x80\"", "\"\\ud83d\\ude00\""},
        DocumentCase{"cjk", "\"\xe4\xb8\xad\"", "\"\\u4e2d\""},
        DocumentCase{"short_escapes", R"("\" \\ \n \r \t \b \f")", R"("\" \\ \n \r \t \b \f")"},
        DocumentCase{"control_and_del", R"("\u0001\u001f\u007f")", R"("\u0001\u001f\u007f")"},
        DocumentCase{"slash_not_escaped", R"("a\/b")", R"("a/b")"},
        DocumentCase{"escaped_key", "{\"\xc3\xa9\": 1}", "{\n    \"\\u00e9\": 1\n}"}),
    [](const auto& info) { return info.param.name; });

TEST(FormatJson, UsesTheGivenLineEnding) {
  EXPECT_EQ(format_json(parse_json(R"({"a": [1]})"), "\r\n"),
            "{\r\n    \"a\": [\r\n        1\r\n    ]\r\n}");
}

TEST(FormatJson, NoTrailingBlanksAndAsciiOnly) {
  const std::string text = format_json(
      parse_json("{\"k\": [\"\xc3\xa9\", {}, [], {\"x\": null}], \"t\": \"\xf0\x9f\x8e\xae\"}"),
      "\n");
  // Finds a blank left at the end of a line, such as one written after a comma.
  EXPECT_EQ(text.find(" \n"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
  // the cast.
  for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// The value is built directly, not parsed, so the stray byte reaches the writer. The literal is in
// two pieces because a \x escape takes every hex digit that follows, and the "b" would become part
// of it.
TEST(FormatJson, InvalidUtf8InAValueBecomesReplacementCharacter) {
  EXPECT_EQ(format_json(boost::json::value("a\xff"
                                           "b"),
                        "\n"),
            "\"a\\ufffdb\"");
}

// The input is already in the file format, so one text serves as both input and expectation. It
// also shows that member order and the sign of -0.0 survive.
TEST(FormatJson, RoundTripsThroughTheReader) {
  const char* text =
      "{\n    \"name\": \"Name#1234567\",\n    \"values\": [\n        1,\n        2.5,\n"
      "        -0.0,\n        1e-05\n    ],\n    \"nested\": {\n        \"empty\": {}\n    }\n}";
  EXPECT_EQ(format_json(parse_json(text), "\n"), text);
}

TEST(FormatJson, DeepNestingCannotInflateTheTextBeyondTheBound) {
  // 64 levels deep, each zero costs its indentation: about 130 times its size.
  std::string text = std::string(63, '[');
  for (int i = 0; i < 2000; ++i) text += i == 0 ? "0" : ",0";
  text += std::string(63, ']');
  const boost::json::value deep = velmora::parse_json(text);
  // The input is 4125 bytes long. Each of the 2000 zeros gets a line with 63 * 4 = 252 blanks,
  // which makes about 510000 bytes, above the 412500 asked for here and far above the 41250
  // allowed in the next check.
  EXPECT_GT(format_json(deep, "\n").size(), 100 * text.size());
  EXPECT_THROW(format_json(deep, "\n", 10 * text.size()), std::length_error);
  EXPECT_EQ(format_json(boost::json::value(1), "\n", 0), "1");
}

}  // namespace
