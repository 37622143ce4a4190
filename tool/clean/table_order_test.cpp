/*
 * Checks which tables sort_data orders, by which key, and how it compares the keys. Order cases
 * give a document before and after; they are compared in file form, so a moved member or a changed
 * number kind shows up. They come in three groups: the rows of the table list, the walk that finds
 * tables, and the comparison of sort keys. A separate test uses the rule against mixing numbers
 * and texts to probe which texts count as durations. Failure cases compare the whole error
 * message, including the place in the document.
 */
#include "tool/clean/table_order.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// The file form shows member order and number kinds, which == on values ignores.
std::string shown(const boost::json::value& value) { return format_json(value, "\n"); }

struct OrderCase {
  const char* name;
  // JSON text for parse_json, which must also accept NaN, Infinity and -Infinity, as the
  // comparison cases use them as sort keys.
  const char* input;
  // Goes through the same parser and formatter as the result, so line breaks and indentation in
  // the literal have no effect, but the order of members does.
  const char* expected;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// One fixture serves the three groups of cases below, and their prefixes (Rows, Walk, Comparison)
// must differ to keep the generated test names apart. A case added to a group runs through both
// tests, so its expected document must itself be a fixed point of the ordering.
class SortData : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SortData, OrdersInPlaceAndReturnsTheArgument) {
  boost::json::value data = parse_json(GetParam().input);
  boost::json::value& result = sort_data(data);
  // Compares addresses, not contents: an equal copy would satisfy the check on the text but would
  // mean that the caller's document is not the one returned.
  EXPECT_EQ(&result, &data);
  // Looks at the argument rather than the returned reference, which shows that the ordering
  // happened in place.
  EXPECT_EQ(shown(data), shown(parse_json(GetParam().expected)));
}

// Guards the stability of the order. If equal keys could change places, a saved file would differ
// from run to run; with the index as tie-break, an ordered table gives the index sequence 0, 1, 2
// and is left as it is.
TEST_P(SortData, SecondPassChangesNothing) {
  boost::json::value data = parse_json(GetParam().input);
  sort_data(data);
  // Kept as text because the second call works on the same value; a reference to it would change
  // along and compare equal to itself.
  const std::string once = shown(data);
  sort_data(data);
  EXPECT_EQ(shown(data), once);
}

// Time played 5, 9, 7 for a, b, c gives the order b, c, a. The duration texts stand for 864000,
// 172800, 43200 and 32520 seconds; compared as texts, "2 Days" would wrongly lead "10 Days". In
// "SMGs" the entry with 9 uses still ends up last, because kills decide there. The members of
// "Scorestreaks" keep their own order and are sorted inside. A table of one entry may have null as
// its sort key: the key must exist, but its kind is looked at from two entries on.
INSTANTIATE_TEST_SUITE_P(
    Rows, SortData,
    ::testing::Values(
        OrderCase{"mode by time played",
                  R"({"mode": {"a": {"properties": {"timePlayed": 5}},
                  "b": {"properties": {"timePlayed": 9}},
                  "c": {"properties": {"timePlayed": 7}}}})",
                  R"({"mode": {"b": {"properties": {"timePlayed": 9}},
                  "c": {"properties": {"timePlayed": 7}},
                  "a": {"properties": {"timePlayed": 5}}}})"},
        OrderCase{"mode by the time rendered texts describe",
                  R"({"mode": {
                  "d12h": {"properties": {"timePlayed": "0 Days 12 Hours 0 Minutes 0 Seconds"}},
                  "d10": {"properties": {"timePlayed": "10 Days 0 Hours 0 Minutes 0 Seconds"}},
                  "d9h": {"properties": {"timePlayed": "0 Days 9 Hours 2 Minutes 0 Seconds"}},
                  "d2": {"properties": {"timePlayed": "2 Days 0 Hours 0 Minutes 0 Seconds"}}}})",
                  R"({"mode": {
                  "d10": {"properties": {"timePlayed": "10 Days 0 Hours 0 Minutes 0 Seconds"}},
                  "d2": {"properties": {"timePlayed": "2 Days 0 Hours 0 Minutes 0 Seconds"}},
                  "d12h": {"properties": {"timePlayed": "0 Days 12 Hours 0 Minutes 0 Seconds"}},
                  "d9h": {"properties": {"timePlayed": "0 Days 9 Hours 2 Minutes 0 Seconds"}}
                  }})"},
        OrderCase{"weapon categories by kills",
                  R"({"Marksman Rifles": {"x": {"properties": {"kills": 1}},
                  "y": {"properties": {"kills": 2}}},
                  "Melee": {"k": {"properties": {"kills": 0}}, "l": {"properties": {"kills": 3}}},
                  "SMGs": {"s": {"properties": {"kills": 1, "uses": 9}},
                  "t": {"properties": {"kills": 2, "uses": 0}}}})",
                  R"({"Marksman Rifles": {"y": {"properties": {"kills": 2}},
                  "x": {"properties": {"kills": 1}}},
                  "Melee": {"l": {"properties": {"kills": 3}}, "k": {"properties": {"kills": 0}}},
                  "SMGs": {"t": {"properties": {"kills": 2, "uses": 0}},
                  "s": {"properties": {"kills": 1, "uses": 9}}}})"},
        OrderCase{"every weapon category",
                  R"({"Assault Rifles": {"a": {"properties": {"kills": 1}},
                  "b": {"properties": {"kills": 2}}},
                  "Shotguns": {"a": {"properties": {"kills": 1}},
                  "b": {"properties": {"kills": 2}}},
                  "Snipers": {"a": {"properties": {"kills": 1}}, "b": {"properties": {"kills": 2}}},
                  "LMGs": {"a": {"properties": {"kills": 1}}, "b": {"properties": {"kills": 2}}},
                  "Launchers": {"a": {"properties": {"kills": 1}},
                  "b": {"properties": {"kills": 2}}},
                  "Pistols": {"a": {"properties": {"kills": 1}},
                  "b": {"properties": {"kills": 2}}}})",
                  R"({"Assault Rifles": {"b": {"properties": {"kills": 2}},
                  "a": {"properties": {"kills": 1}}},
                  "Shotguns": {"b": {"properties": {"kills": 2}},
                  "a": {"properties": {"kills": 1}}},
                  "Snipers": {"b": {"properties": {"kills": 2}}, "a": {"properties": {"kills": 1}}},
                  "LMGs": {"b": {"properties": {"kills": 2}}, "a": {"properties": {"kills": 1}}},
                  "Launchers": {"b": {"properties": {"kills": 2}},
                  "a": {"properties": {"kills": 1}}},
                  "Pistols": {"b": {"properties": {"kills": 2}},
                  "a": {"properties": {"kills": 1}}}})"},
        OrderCase{"field upgrades and equipment by uses",
                  R"({"Field Upgrades": {"a": {"properties": {"uses": 1}},
                  "b": {"properties": {"uses": 2}}},
                  "Tactical Equipment": {"a": {"properties": {"uses": 1}},
                  "b": {"properties": {"uses": 2}}},
                  "Lethal Equipment": {"a": {"properties": {"uses": 1}},
                  "b": {"properties": {"uses": 2}}}})",
                  R"({"Field Upgrades": {"b": {"properties": {"uses": 2}},
                  "a": {"properties": {"uses": 1}}},
                  "Tactical Equipment": {"b": {"properties": {"uses": 2}},
                  "a": {"properties": {"uses": 1}}},
                  "Lethal Equipment": {"b": {"properties": {"uses": 2}},
                  "a": {"properties": {"uses": 1}}}})"},
        OrderCase{"each scorestreak table by times awarded",
                  R"({"Scorestreaks": {
                  "lethal": {"a": {"properties": {"awardedCount": 1}},
                  "b": {"properties": {"awardedCount": 4}}},
                  "empty": {},
                  "support": {"c": {"properties": {"awardedCount": 2}},
                  "d": {"properties": {"awardedCount": 3}}}}})",
                  R"({"Scorestreaks": {
                  "lethal": {"b": {"properties": {"awardedCount": 4}},
                  "a": {"properties": {"awardedCount": 1}}},
                  "empty": {},
                  "support": {"d": {"properties": {"awardedCount": 3}},
                  "c": {"properties": {"awardedCount": 2}}}}})"},
        OrderCase{"accolades by their own values, ties stable",
                  R"({"Accolades": {"title": "x", "properties": {"a": 1, "b": 5, "c": 5}}})",
                  R"({"Accolades": {"title": "x", "properties": {"b": 5, "c": 5, "a": 1}}})"},
        OrderCase{"accolades without properties", R"({"Accolades": {"a": 1, "b": 2}})",
                  R"({"Accolades": {"a": 1, "b": 2}})"},
        OrderCase{"accolades that are no object", R"({"Accolades": [2, 1], "x": {"Accolades": 3}})",
                  R"({"Accolades": [2, 1], "x": {"Accolades": 3}})"},
        OrderCase{"stable among equal keys",
                  R"({"mode": {"a": {"properties": {"timePlayed": 1}},
                  "b": {"properties": {"timePlayed": 2}},
                  "c": {"properties": {"timePlayed": 1}},
                  "d": {"properties": {"timePlayed": 2}}}})",
                  R"({"mode": {"b": {"properties": {"timePlayed": 2}},
                  "d": {"properties": {"timePlayed": 2}},
                  "a": {"properties": {"timePlayed": 1}},
                  "c": {"properties": {"timePlayed": 1}}}})"},
        OrderCase{"one entry is not compared",
                  R"({"mode": {"a": {"properties": {"timePlayed": null}}},
                  "Accolades": {"properties": {"only": [1]}}})",
                  R"({"mode": {"a": {"properties": {"timePlayed": null}}},
                  "Accolades": {"properties": {"only": [1]}}})"},
        OrderCase{"empty tables", R"({"mode": {}, "SMGs": {}, "Scorestreaks": {}})",
                  R"({"mode": {}, "SMGs": {}, "Scorestreaks": {}})"}));

// Finding tables is a matter of exact keys and of objects. "Mode" and "Assault Rifle" are not in
// the list, so their members keep their order, yet the walk goes through "Assault Rifle" and
// orders the "Accolades" below it. An array ends the walk, both at the root and as a member. Once
// a table is found, the walk stops there: the "mode" nested in entry x keeps p (1) before q (2),
// although as a table of its own it would be turned round. That also holds for a table of one
// entry, where nothing moves.
INSTANTIATE_TEST_SUITE_P(
    Walk, SortData,
    ::testing::Values(
        OrderCase{"not an object", R"([{"Accolades": {"properties": {"a": 1, "b": 2}}}])",
                  R"([{"Accolades": {"properties": {"a": 1, "b": 2}}}])"},
        OrderCase{"scalar", R"(5)", R"(5)"},
        OrderCase{"tables found at any depth",
                  R"({"data": {"lifetime": {"x": {"Accolades": {"properties": {"a": 1, "b": 2}}},
                  "mode": {"p": {"properties": {"timePlayed": 1}},
                  "q": {"properties": {"timePlayed": 2}}}}}})",
                  R"({"data": {"lifetime": {"x": {"Accolades": {"properties": {"b": 2, "a": 1}}},
                  "mode": {"q": {"properties": {"timePlayed": 2}},
                  "p": {"properties": {"timePlayed": 1}}}}}})"},
        OrderCase{"arrays are not entered",
                  R"({"list": [{"Accolades": {"properties": {"a": 1, "b": 2}}}]})",
                  R"({"list": [{"Accolades": {"properties": {"a": 1, "b": 2}}}]})"},
        OrderCase{"a table is not walked into",
                  R"({"mode": {"x": {"properties": {"timePlayed": 2},
                  "Accolades": {"properties": {"a": 1, "b": 2}},
                  "mode": {"p": {"properties": {"timePlayed": 1}},
                  "q": {"properties": {"timePlayed": 2}}}},
                  "y": {"properties": {"timePlayed": 1}}}})",
                  R"({"mode": {"x": {"properties": {"timePlayed": 2},
                  "Accolades": {"properties": {"a": 1, "b": 2}},
                  "mode": {"p": {"properties": {"timePlayed": 1}},
                  "q": {"properties": {"timePlayed": 2}}}},
                  "y": {"properties": {"timePlayed": 1}}}})"},
        OrderCase{"a table is not walked into when it is not reordered",
                  R"({"SMGs": {"only": {"properties": {"kills": 1},
                  "Accolades": {"properties": {"a": 1, "b": 2}}}}})",
                  R"({"SMGs": {"only": {"properties": {"kills": 1},
                  "Accolades": {"properties": {"a": 1, "b": 2}}}}})"},
        OrderCase{"accolades properties are not walked into",
                  R"({"Accolades": {"properties": {"only": {"Accolades": {"properties": {"a": 1,
                  "b": 2}}}}}})",
                  R"({"Accolades": {"properties": {"only": {"Accolades": {"properties": {"a": 1,
                  "b": 2}}}}}})"},
        OrderCase{"singular categories keep their order and are walked",
                  R"({"Assault Rifle": {"x": {"properties": {"kills": 1}},
                  "y": {"properties": {"kills": 2}},
                  "z": {"Accolades": {"properties": {"a": 1, "b": 2}}}}})",
                  R"({"Assault Rifle": {"x": {"properties": {"kills": 1}},
                  "y": {"properties": {"kills": 2}},
                  "z": {"Accolades": {"properties": {"b": 2, "a": 1}}}}})"},
        OrderCase{"keys match exactly",
                  R"({"Mode": {"a": 1, "b": 2}, "accolades": {"properties": {"a": 1, "b": 2}}})",
                  R"({"Mode": {"a": 1, "b": 2}, "accolades": {"properties": {"a": 1, "b": 2}}})"}));

INSTANTIATE_TEST_SUITE_P(
    Comparison, SortData,
    ::testing::Values(
        OrderCase{"integers and reals together",
                  R"({"Accolades": {"properties": {"a": 1, "b": 2.5, "c": -3, "d": 2, "e": 2.0,
                  "f": 1e300}}})",
                  R"({"Accolades": {"properties": {"f": 1e300, "b": 2.5, "d": 2, "e": 2.0, "a": 1,
                  "c": -3}}})"},
        OrderCase{"large integers against the nearest reals",
                  R"({"Accolades": {"properties": {
                  "real": 9007199254740992.0, "int": 9007199254740993,
                  "below": 9007199254740991}}})",
                  R"({"Accolades": {"properties": {
                  "int": 9007199254740993, "real": 9007199254740992.0,
                  "below": 9007199254740991}}})"},
        OrderCase{"unsigned against reals and signed",
                  R"({"Accolades": {"properties": {"max": 18446744073709551615,
                  "two64": 18446744073709551616.0,
                  "neg": -1, "big": 9223372036854775808, "small": 9223372036854775807}}})",
                  R"({"Accolades": {"properties": {"two64": 18446744073709551616.0,
                  "max": 18446744073709551615,
                  "big": 9223372036854775808, "small": 9223372036854775807, "neg": -1}}})"},
        OrderCase{"reals near the integer limits",
                  R"({"Accolades": {"properties": {"min": -9223372036854775808,
                  "below": -9223372036854777856.0,
                  "at": -9223372036854775808.0, "frac": -0.5, "zero": 0, "negzero": -0.0}}})",
                  R"({"Accolades": {"properties": {"zero": 0, "negzero": -0.0, "frac": -0.5,
                  "min": -9223372036854775808, "at": -9223372036854775808.0,
                  "below": -9223372036854777856.0}}})"},
        OrderCase{"infinities and NaN",
                  R"({"Accolades": {"properties": {"nan": NaN, "low": -Infinity, "one": 1,
                  "high": Infinity,
                  "umax": 18446744073709551615, "nan2": NaN}}})",
                  R"({"Accolades": {"properties": {"high": Infinity, "umax": 18446744073709551615,
                  "one": 1,
                  "low": -Infinity, "nan": NaN, "nan2": NaN}}})"},
        OrderCase{
            "texts by code point",
            R"({"Accolades": {"properties": {"z": "z", "e": "\u00e9", "ab": "ab", "abc": "abc",
                  "bmp": "\uffff", "astral": "\ud800\udc00", "A": "A", "empty": ""}}})",
            R"({"Accolades": {"properties": {"astral": "\ud800\udc00", "bmp": "\uffff",
                  "e": "\u00e9", "z": "z", "abc": "abc", "ab": "ab", "A": "A", "empty": ""}}})"},
        OrderCase{"durations beside numbers compare by their seconds",
                  R"({"Accolades": {"properties": {"kills": 90061, "deaths": 90060,
                  "timeProne": "1 Days 1 Hours 1 Minutes 1 Seconds", "wins": 90062,
                  "timeCrouched": "0 Days 0 Hours 0 Minutes 5 Seconds", "suicides": 5.5}}})",
                  R"({"Accolades": {"properties": {"wins": 90062, "kills": 90061,
                  "timeProne": "1 Days 1 Hours 1 Minutes 1 Seconds", "deaths": 90060,
                  "suicides": 5.5, "timeCrouched": "0 Days 0 Hours 0 Minutes 5 Seconds"}}})"},
        OrderCase{"negative and huge durations",
                  R"({"Accolades": {"properties": {
                  "minus5": "-1 Days 23 Hours 59 Minutes 55 Seconds",
                  "minus2d": "-2 Days 23 Hours 59 Minutes 59 Seconds", "zero": 0, "minus1": -1,
                  "huge": "213503982334601 Days 7 Hours 0 Minutes 15 Seconds",
                  "hugest": "1736111111111111 Days 2 Hours 40 Minutes 0 Seconds",
                  "umax": 18446744073709551615}}})",
                  R"({"Accolades": {"properties": {
                  "hugest": "1736111111111111 Days 2 Hours 40 Minutes 0 Seconds",
                  "huge": "213503982334601 Days 7 Hours 0 Minutes 15 Seconds",
                  "umax": 18446744073709551615, "zero": 0, "minus1": -1,
                  "minus5": "-1 Days 23 Hours 59 Minutes 55 Seconds",
                  "minus2d": "-2 Days 23 Hours 59 Minutes 59 Seconds"}}})"},
        OrderCase{"a duration ties with its seconds and keeps its place",
                  R"({"Accolades": {"properties": {"a": 60,
                  "b": "0 Days 0 Hours 1 Minutes 0 Seconds", "c": 60.0, "d": 61}}})",
                  R"({"Accolades": {"properties": {"d": 61, "a": 60,
                  "b": "0 Days 0 Hours 1 Minutes 0 Seconds", "c": 60.0}}})"},
        OrderCase{"milliseconds texts compare by their time too",
                  R"({"Accolades": {"properties": {
                  "ms": "12 Minutes 34 Seconds 123 Milliseconds",
                  "s": "0 Days 0 Hours 12 Minutes 35 Seconds",
                  "real": "14.0 Minutes 36.0 Seconds 942.5 Milliseconds",
                  "under": "12 Minutes 34 Seconds 999 Milliseconds", "n": 754}}})",
                  R"({"Accolades": {"properties": {
                  "real": "14.0 Minutes 36.0 Seconds 942.5 Milliseconds",
                  "s": "0 Days 0 Hours 12 Minutes 35 Seconds",
                  "under": "12 Minutes 34 Seconds 999 Milliseconds",
                  "ms": "12 Minutes 34 Seconds 123 Milliseconds", "n": 754}}})"},
        OrderCase{"durations among other texts compare as texts",
                  R"({"Accolades": {"properties": {"a": "10 Days 0 Hours 0 Minutes 0 Seconds",
                  "b": "2 Days 0 Hours 0 Minutes 0 Seconds", "c": "x"}}})",
                  R"({"Accolades": {"properties": {"c": "x",
                  "b": "2 Days 0 Hours 0 Minutes 0 Seconds",
                  "a": "10 Days 0 Hours 0 Minutes 0 Seconds"}}})"},
        OrderCase{"texts compare as texts, not quantities",
                  R"({"Accolades": {"properties": {"a": "9", "b": "10", "c": "100"}}})",
                  R"({"Accolades": {"properties": {"a": "9", "c": "100", "b": "10"}}})"}));

// Whether a text was recognised is not visible in the sorted result, so the test reads it from the
// error behaviour. Beside a number, a duration counts as a quantity and the table can be ordered;
// another text makes the keys a mix of texts and numbers, which is refused.
TEST(SortDataDurations, OnlyTheTimeRenderingsOwnFormCountsAsADuration) {
  struct Case {
    const char* text;
    bool duration;
  };
  // In the day form, hours run to 23 and minutes and seconds to 59, so a value of 24 or 60 is
  // refused, as are leading zeros, "-0", outer spaces and a missing part. A negative sign belongs
  // on the first number, with the rest counting upwards. The third text is 2^63 - 1 seconds, the
  // largest signed 64-bit value; twenty nines as the day count are too many. In the millisecond
  // form the numbers are either integers throughout or reals throughout: "14.0 ... 36.0 ... 942.5"
  // passes, "1.0 ... 2 ... 3" does not.
  for (const Case& c : {Case{"0 Days 0 Hours 0 Minutes 0 Seconds", true},
                        Case{"-1 Days 23 Hours 59 Minutes 59 Seconds", true},
                        Case{"106751991167300 Days 15 Hours 30 Minutes 7 Seconds", true},
                        Case{"0 Days 24 Hours 0 Minutes 0 Seconds", false},
                        Case{"0 Days 0 Hours 60 Minutes 0 Seconds", false},
                        Case{"0 Days 0 Hours 0 Minutes 60 Seconds", false},
                        Case{"01 Days 0 Hours 0 Minutes 0 Seconds", false},
                        Case{"-0 Days 0 Hours 0 Minutes 0 Seconds", false},
                        Case{"0 Days -1 Hours 0 Minutes 0 Seconds", false},
                        Case{"0 Days 1 Hours", false},
                        Case{" 0 Days 0 Hours 0 Minutes 0 Seconds", false},
                        Case{"0 Days 0 Hours 0 Minutes 0 Seconds ", false},
                        Case{"0.5 Days 0 Hours 0 Minutes 0 Seconds", false},
                        Case{"99999999999999999999 Days 0 Hours 0 Minutes 0 Seconds", false},
                        Case{"0 Minutes 1 Seconds 0 Milliseconds", true},
                        Case{"-1 Minutes 59 Seconds 999 Milliseconds", true},
                        Case{"14.0 Minutes 36.0 Seconds 942.5 Milliseconds", true},
                        Case{"1e+16 Minutes 0.0 Seconds 0.0 Milliseconds", true},
                        Case{"0 Minutes 60 Seconds 0 Milliseconds", false},
                        Case{"0 Minutes 1 Seconds 1000 Milliseconds", false},
                        Case{"0 Minutes -1 Seconds 0 Milliseconds", false},
                        Case{"1.0 Minutes 2 Seconds 3 Milliseconds", false},
                        Case{"0 Minutes 1 Seconds", false},
                        Case{"NaN Minutes 0.0 Seconds 0.0 Milliseconds", false},
                        Case{"-0 Minutes 1 Seconds 0 Milliseconds", false}}) {
    // Parsed anew for each text, so no case sees the order or the entry left by the one before.
    // The number has to be there: a table with the text alone would have fewer than two entries
    // and would never be compared.
    boost::json::value data = parse_json(R"({"Accolades": {"properties": {"n": 1}}})");
    // operator[] adds the missing "t" to the object, making the second entry. The text is set as a
    // string value directly and needs no JSON quoting.
    data.at("Accolades").at("properties").as_object()["t"] = c.text;
    if (c.duration) {
      // The whole list runs inside one test, so the text is added to the message to tell which
      // case failed.
      EXPECT_NO_THROW(sort_data(data)) << c.text;
    } else {
      // The exact type does not identify the cause, but in this table the mix of "t" with the
      // number 1 is the one thing that can be refused.
      EXPECT_THROW(sort_data(data), std::runtime_error) << c.text;
    }
  }
}

struct FailureCase {
  const char* name;
  const char* input;
  // The full message, not a part of it, so rewording an error in the table ordering means changing
  // the cases here as well.
  const char* message;
};

// A separate overload is needed because the failure cases are a type of their own; the short name
// replaces the whole document in the test output.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SortDataFailure : public ::testing::TestWithParam<FailureCase> {};

// Checks the text of the error and not the state of the document, which may be partly ordered by
// then: tables before the malformed one have already been handled.
TEST_P(SortDataFailure, NamesTheTable) {
  boost::json::value data = parse_json(GetParam().input);
  try {
    sort_data(data);
    // Reached when sort_data returns normally; it ends the test there, as no message is left to
    // compare.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    // With a std::string on one side the comparison is of characters; two plain C strings would be
    // compared by address.
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The place tells how far the ordering had come. A "Scorestreaks" member that is no object is
// reported at /Scorestreaks with the member's name, since the path grows after that check; an
// entry inside a member is reported at /Scorestreaks/lethal. Missing sort keys fail even for a
// single entry. A null is reported by itself rather than as a mix, because kinds are checked entry
// by entry and the mix is judged after the last one; with two nulls, the first entry is named. The
// place is a JSON Pointer, so "a/b" shows as a~1b and "c~d" as c~0d.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortDataFailure,
    ::testing::Values(
        FailureCase{
            "mode not an object", R"({"data": {"lifetime": {"mode": 5}}})",
            R"(cannot order the table "mode" at /data/lifetime/mode: the value is not an object)"},
        FailureCase{"weapon category not an object", R"({"Melee": ["a"]})",
                    R"(cannot order the table "Melee" at /Melee: the value is not an object)"},
        FailureCase{
            "field upgrades null", R"({"Field Upgrades": null})",
            R"(cannot order the table "Field Upgrades" at /Field Upgrades: the value is not an )"
            R"(object)"},
        FailureCase{
            "tactical equipment text", R"({"Tactical Equipment": "x"})",
            R"(cannot order the table "Tactical Equipment" at /Tactical Equipment: the value is )"
            R"(not an object)"},
        FailureCase{
            "lethal equipment number", R"({"Lethal Equipment": 1})",
            R"(cannot order the table "Lethal Equipment" at /Lethal Equipment: the value is not )"
            R"(an object)"},
        FailureCase{
            "scorestreaks not an object", R"({"Scorestreaks": []})",
            R"(cannot order the table "Scorestreaks" at /Scorestreaks: the value is not an )"
            R"(object)"},
        FailureCase{
            "scorestreak member not an object", R"({"Scorestreaks": {"lethal": {}, "support": 3}})",
            R"(cannot order the table "Scorestreaks" at /Scorestreaks: member "support" is not )"
            R"(an object)"},
        FailureCase{
            "single entry not an object", R"({"mode": {"a": 1}})",
            R"(cannot order the table "mode" at /mode: entry "a" has no "properties" object)"},
        FailureCase{
            "single entry without properties", R"({"SMGs": {"a": {"kills": 1}}})",
            R"(cannot order the table "SMGs" at /SMGs: entry "a" has no "properties" object)"},
        FailureCase{
            "properties not an object", R"({"Field Upgrades": {"a": {"properties": [1]}}})",
            R"(cannot order the table "Field Upgrades" at /Field Upgrades: entry "a" has no )"
            R"("properties" object)"},
        FailureCase{
            "single entry without sort key", R"({"mode": {"a": {"properties": {"kills": 1}}}})",
            R"(cannot order the table "mode" at /mode: entry "a" has no "timePlayed" in its )"
            R"("properties")"},
        FailureCase{
            "scorestreak entry without sort key",
            R"({"Scorestreaks": {"lethal": {"a": {"properties": {"uses": 1}}}}})",
            R"(cannot order the table "Scorestreaks" at /Scorestreaks/lethal: entry "a" has no )"
            R"("awardedCount" in its "properties")"},
        FailureCase{
            "accolades properties not an object", R"({"x": {"Accolades": {"properties": 1}}})",
            R"(cannot order the table "Accolades" at /x/Accolades: its "properties" is not an )"
            R"(object)"},
        FailureCase{
            "texts and numbers mixed", R"({"Accolades": {"properties": {"a": 1, "b": "fast"}}})",
            R"(cannot order the table "Accolades" at /Accolades/properties: its sort keys mix )"
            R"(texts and numbers)"},
        FailureCase{
            "texts and numbers mixed in mode",
            R"({"mode": {"a": {"properties": {"timePlayed": "1"}},
            "b": {"properties": {"timePlayed": 2}}}})",
            R"(cannot order the table "mode" at /mode: its sort keys mix texts and numbers)"},
        FailureCase{
            "null among durations",
            R"({"mode": {"a": {"properties": {"timePlayed": "0 Days 0 Hours 0 Minutes 1 Seconds"}},
            "b": {"properties": {"timePlayed": null}}}})",
            R"(cannot order the table "mode" at /mode: the sort key of entry "b" is null)"},
        FailureCase{"null among numbers",
                    R"({"SMGs": {"a": {"properties": {"kills": 1}},
            "b": {"properties": {"kills": null}}}})",
                    R"(cannot order the table "SMGs" at /SMGs: the sort key of entry "b" is null)"},
        FailureCase{
            "null among nulls", R"({"Accolades": {"properties": {"a": null, "b": null}}})",
            R"(cannot order the table "Accolades" at /Accolades/properties: the sort key of )"
            R"(entry "a" is null)"},
        FailureCase{
            "boolean", R"({"Accolades": {"properties": {"a": 1, "b": true}}})",
            R"(cannot order the table "Accolades" at /Accolades/properties: the sort key of )"
            R"(entry "b" is neither a number nor a text)"},
        FailureCase{
            "object", R"({"Accolades": {"properties": {"a": {}, "b": {}}}})",
            R"(cannot order the table "Accolades" at /Accolades/properties: the sort key of )"
            R"(entry "a" is neither a number nor a text)"},
        FailureCase{
            "malformed entry after good ones",
            R"({"mode": {"a": {"properties": {"timePlayed": 2}},
            "b": {"properties": {"timePlayed": 1}}, "c": {}}})",
            R"(cannot order the table "mode" at /mode: entry "c" has no "properties" object)"},
        FailureCase{
            "keys with slashes in the place", R"({"a/b": {"c~d": {"mode": 1}}})",
            R"(cannot order the table "mode" at /a~1b/c~0d/mode: the value is not an object)"}));

}  // namespace
}  // namespace velmora::tool
