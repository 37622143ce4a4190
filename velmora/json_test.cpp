/*
 * Pins down which texts parse_json accepts, what Boost.JSON values it builds from them, and how
 * number_of, member_of and json_text_fits treat their arguments. Accepted texts are checked by the
 * kind, value or order of the result; refused ones must throw JsonError, and the table of
 * malformed texts also looks for a place or reason in its message. Two parameterized suites run
 * one short body over a table, so a new case there is a new row.
 */
#include "velmora/json.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/process.hpp"

namespace {

using boost::json::kind;
using velmora::JsonError;
using velmora::member_of;
using velmora::number_of;
using velmora::parse_json;

TEST(ParseJson, KeepsMemberOrder) {
  const auto value = parse_json(R"({"b": 1, "a": 2, "c": 3})");
  std::string keys;
  for (const auto& member : value.as_object()) keys += member.key();
  EXPECT_EQ(keys, "bac");
}

TEST(ParseJson, RepeatedKeyKeepsLastValueAtFirstPosition) {
  // The third member overwrites the 1 in the first slot instead of adding a slot or moving "a"
  // behind "b", which leaves a=3, b=2.
  const auto value = parse_json(R"({"a": 1, "b": 2, "a": 3})");
  const auto& object = value.as_object();
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.begin()->key(), "a");
  EXPECT_EQ(object.begin()->value(), 3);
  EXPECT_EQ((object.begin() + 1)->key(), "b");
}

TEST(ParseJson, RepeatedKeyInLargeObject) {
  // Objects past the small-table size use hashing; the rule must hold there too.
  std::string text = "{";
  for (int i = 0; i < 100; ++i)
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  // The loop leaves a trailing comma, so this repeat of k5 is member 101 of the text. The size
  // must stay 100, and index 5 must change from the number 5 to "last".
  text += "\"k5\": \"last\"}";
  const auto value = parse_json(text);
  const auto& object = value.as_object();
  ASSERT_EQ(object.size(), 100u);
  EXPECT_EQ((object.begin() + 5)->key(), "k5");
  EXPECT_EQ((object.begin() + 5)->value(), "last");
}

struct NumberCase {
  const char* text;
  kind expected_kind;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.text; }

class ParseJsonNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseJsonNumbers, KindFollowsTheWrittenForm) {
  EXPECT_EQ(parse_json(GetParam().text).kind(), GetParam().expected_kind) << GetParam().text;
}

// A fraction or an exponent makes a double even when the value is whole, so 1e2 is one. Plain
// integers are int64 while they fit and uint64 from 2^63 (9223372036854775808) to 2^64 - 1. As an
// int64, -0 has no sign left, while -0.0 keeps it. NaN and the infinities go beyond standard JSON.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParseJsonNumbers,
    ::testing::Values(NumberCase{"1", kind::int64}, NumberCase{"-1", kind::int64},
                      NumberCase{"1.0", kind::double_}, NumberCase{"1e2", kind::double_},
                      NumberCase{"1E2", kind::double_}, NumberCase{"-0", kind::int64},
                      NumberCase{"-0.0", kind::double_},
                      NumberCase{"9223372036854775807", kind::int64},
                      NumberCase{"9223372036854775808", kind::uint64},
                      NumberCase{"18446744073709551615", kind::uint64},
                      NumberCase{"-9223372036854775808", kind::int64},
                      NumberCase{"NaN", kind::double_}, NumberCase{"Infinity", kind::double_},
                      NumberCase{"-Infinity", kind::double_}));

TEST(ParseJson, NumberValues) {
  // get_int64 and its siblings do not check the kind, so each of these texts has to parse to
  // exactly the kind that is read.
  EXPECT_EQ(parse_json("9223372036854775807").get_int64(),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parse_json("-9223372036854775808").get_int64(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_json("18446744073709551615").get_uint64(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_json("0.1").get_double(), 0.1);
  EXPECT_EQ(parse_json("123.45").get_double(), 123.45);
  // Needs correctly rounded conversion: the nearest double to this text.
  EXPECT_EQ(parse_json("2.2250738585072011e-308").get_double(), 2.2250738585072011e-308);
  // The smallest positive double must survive. Smaller values such as 1e-400 below round to zero
  // and are accepted, while 1e400 in the malformed table is refused rather than turned into
  // infinity.
  EXPECT_EQ(parse_json("5e-324").get_double(), 5e-324);
  EXPECT_TRUE(std::signbit(parse_json("-0.0").get_double()));
  EXPECT_TRUE(std::isnan(parse_json("NaN").get_double()));
  EXPECT_EQ(parse_json("Infinity").get_double(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_json("-Infinity").get_double(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_json("1e-400").get_double(), 0.0);
  EXPECT_EQ(parse_json("[true, false, null]"), boost::json::parse("[true, false, null]"));
}

TEST(ParseJson, TextsAreUtf8) {
  EXPECT_EQ(parse_json(R"("\u00e9")").get_string(), "\xc3\xa9");
  // A surrogate pair is one code point: 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) =
  // 0x1F600, which takes four UTF-8 bytes.
  EXPECT_EQ(parse_json(R"("\ud83d\ude00")").get_string(), "\xf0\x9f\x98\x80");
  EXPECT_EQ(parse_json("\"\xc3\xa9\"").get_string(), "\xc3\xa9");
  EXPECT_EQ(parse_json(R"("a\/b\"c\\")").get_string(), "a/b\"c\\");
}

// The text is a std::string because one case holds a NUL byte, where a C string would end.
struct MalformedCase {
  std::string text;
  std::string expected_message_part;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.expected_message_part; }

class ParseJsonMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ParseJsonMalformed, FailsWithPlaceAndReason) {
  try {
    parse_json(GetParam().text);
    // FAIL returns from the test, so an accepted text cannot pass by skipping the handler. An
    // exception of another type escapes to GoogleTest and fails the case as well.
    FAIL() << "accepted: " << GetParam().text;
  } catch (const JsonError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().expected_message_part), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonMalformed,
    ::testing::Values(MalformedCase{"", "line 1, column 1"}, MalformedCase{"   ", "line 1"},
                      MalformedCase{"{\"a\": 1", "line 1, column 8"},
                      MalformedCase{"{\n  \"a\": 1\n  \"b\": 2\n}", "line 3, column 3"},
                      MalformedCase{"[1, 2,]", "line 1"}, MalformedCase{"\"\xff\"", "encoding"},
                      MalformedCase{"\"\xc3\"", "line 1"},
                      MalformedCase{"\"\xed\xa0\x80\"", "line 1"},
                      MalformedCase{"[1] [2]", "line 1, column 5"},
                      MalformedCase{std::string("{}\0 x", 5), "NUL"},
                      MalformedCase{"99999999999999999999", "out of the 64-bit range"},
                      MalformedCase{"-9223372036854775809", "out of the 64-bit range"},
                      MalformedCase{"Inf", "invalid value"}, MalformedCase{"-NaN", "invalid value"},
                      MalformedCase{"nan", "line 1"}, MalformedCase{"1e400", "line 1"},
                      MalformedCase{"'a'", "line 1"}, MalformedCase{"01", "line 1"},
                      MalformedCase{R"("\udc00")", "line 1, column 2: a low surrogate escape"},
                      MalformedCase{"[\n  \"ok\",\n  \"a\\\"\\ud83d\\ude00\\uDFFF\"]",
                                    "line 3, column 19: a low surrogate"},
                      MalformedCase{R"({"\udc00": 1})", "line 1, column 3: a low surrogate"},
                      MalformedCase{R"("\ud800")", "line 1, column 2"},
                      MalformedCase{R"("\ud800\u0041")", "line 1, column 2"}));

TEST(ParseJson, DeepNestingFailsCleanly) {
  // The brackets are never closed, so the message shows that the depth limit stopped the parser
  // before it met the end of the text.
  const std::string deep(100000, '[');
  try {
    parse_json(deep);
    FAIL() << "accepted 100000 levels";
  } catch (const JsonError& error) {
    EXPECT_NE(std::string(error.what()).find("nesting deeper than"), std::string::npos);
  }
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "{\"a\":";
    return text;
  }();
  EXPECT_THROW(parse_json(objects), JsonError);
}

TEST(ParseJson, AcceptsNestingUpToTheLimit) {
  const std::size_t depth = velmora::kMaxJsonDepth;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(parse_json(text).is_array());
  const std::string one_more = std::string(depth + 1, '[') + std::string(depth + 1, ']');
  EXPECT_THROW(parse_json(one_more), JsonError);
}

TEST(ParseJson, LoneLowSurrogatesNeverMerge) {
  // Written back as U+FFFD, two such keys would become one on the next read.
  EXPECT_THROW(parse_json(R"({"\udc00": 1, "\udc01": 2})"), JsonError);
  EXPECT_EQ(parse_json(R"({"\ud800\udc00": 1})").as_object().begin()->key(), "\xf0\x90\x80\x80");
}

TEST(JsonTextFits, TextsOf4GiBOrMoreAreRefused) {
  struct Case {
    // 0xFFFFFFFF + 2 stands for 4294967295 bytes of content and still fits; one byte more is
    // refused. 2^33 would be 0 if cut to 32 bits, so the count has to stay 64 bits wide.
    std::uint64_t written_bytes;
    bool fits;
  };
  // The written form includes both quotes.
  for (const Case& c : {Case{2, true}, Case{0xFFFFFFFFull + 2, true},
                        Case{0xFFFFFFFFull + 3, false}, Case{std::uint64_t{1} << 33, false}}) {
    EXPECT_EQ(velmora::json_text_fits(c.written_bytes), c.fits) << c.written_bytes;
  }
}

TEST(ParseJson, NestingBeyondSixtyFourLevelsIsRefused) {
  // Real answers nest fewer than 20 levels. Deeper nesting only inflates the
  // written form (four spaces per level on every line), so it is refused.
  EXPECT_NO_THROW(parse_json(std::string(64, '[') + std::string(64, ']')));
  // Objects count as levels like arrays: 63 + 1 = 64 passes, while 64 arrays around an empty
  // object make 65.
  EXPECT_NO_THROW(parse_json(std::string(63, '[') + R"({"a":1})" + std::string(63, ']')));
  EXPECT_THROW(parse_json(std::string(65, '[') + std::string(65, ']')), JsonError);
  EXPECT_THROW(parse_json(std::string(64, '[') + "{}" + std::string(64, ']')), JsonError);
}

TEST(ParseJson, ContainerSizesAreCountedAcrossNesting) {
  EXPECT_EQ(parse_json(R"([[1,2,[3]],{"a":[],"b":{"c":null}},"x"])"),
            boost::json::parse(R"([[1,2,[3]],{"a":[],"b":{"c":null}},"x"])"));
}

TEST(NumberOf, IntegersAndRealsAloneAreNumbers) {
  const boost::json::value numbers =
      parse_json(R"([-7, 18446744073709551615, 2.5, NaN, -Infinity, "12", true, null, [], {}])");
  const boost::json::array& all = numbers.as_array();
  EXPECT_EQ(number_of(&all[0]), -7.0);
  // 2^64 - 1 has no exact double; both sides round to 2^64.
  EXPECT_EQ(number_of(&all[1]), 18446744073709551615.0);
  EXPECT_EQ(number_of(&all[2]), 2.5);
  // A NaN is a number that is present, so the optional must be filled; the assertion also guards
  // the dereference below.
  ASSERT_TRUE(number_of(&all[3]).has_value());
  EXPECT_TRUE(std::isnan(*number_of(&all[3])));
  EXPECT_EQ(number_of(&all[4]), -std::numeric_limits<double>::infinity());
  // Elements 5 to 9 are the text "12", true, null, [] and {}: digits in a string are not
  // converted.
  for (std::size_t i = 5; i < all.size(); ++i) {
    EXPECT_FALSE(number_of(&all[i]).has_value()) << "element " << i;
  }
  EXPECT_FALSE(number_of(nullptr).has_value());
}

TEST(MemberOf, FindsAMemberOfAnObjectOnly) {
  const boost::json::value match =
      parse_json(R"({"player": {"username": "Kestrel", "loadouts": []}, "map": null})");
  const boost::json::value* name = member_of(member_of(&match, "player"), "username");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "Kestrel");
  // A member whose value is null is there; one that is not is not.
  ASSERT_NE(member_of(&match, "map"), nullptr);
  EXPECT_TRUE(member_of(&match, "map")->is_null());
  EXPECT_EQ(member_of(&match, "mode"), nullptr);
  // No object, no member: a look-up past a missing or other value stays empty.
  EXPECT_EQ(member_of(member_of(&match, "mode"), "username"), nullptr);
  EXPECT_EQ(member_of(member_of(&match, "player"), "loadouts")->as_array().size(), 0u);
  // An array has no members, and "0" is not taken as an index.
  EXPECT_EQ(member_of(member_of(member_of(&match, "player"), "loadouts"), "0"), nullptr);
  EXPECT_EQ(member_of(member_of(&match, "map"), "name"), nullptr);
  EXPECT_EQ(member_of(nullptr, "player"), nullptr);
}

}  // namespace
