/*
 * Runs fill_match_labels on small JSON texts and compares the serialized result with an expected
 * text. Helper functions build the loadouts, matches and data by joining strings, in an unfilled
 * and a filled form. The comparison is textual, so it also pins the order of members and the
 * places where date-times are added. The tests cover complete walks, walks that end early at a
 * missing member, and failures that throw velmora::Error.
 */
#include "velmora/internal/match_labels.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cstdlib>
#include <string>

#include "velmora/error.hpp"
#include "velmora/json.hpp"

namespace {

using velmora::parse_json;
using velmora::internal::fill_match_labels;
namespace json = boost::json;

// The test loadouts take their weapon names from this table, so each of their null weapon labels
// can be filled.
const json::value kWeapons = parse_json(R"({"iw8_ar_mike4":"M4A1","iw8_pi_papa320":"M19"})");
const json::value kPerks =
    parse_json(R"({"specialty_ghost":"Ghost","specialty_amped":"Amped","specialty_eod":"E.O.D."})");
// A JSON object without any perk names: used as the perks document it passes the object check, and
// each look-up in it simply finds nothing.
const json::value kErrorRecord = parse_json(
    R"({"status":"error","data":{"type":"http_error","message":"Internal Server Error"}})");

// A loadout whose every label is null.
std::string loadout() {
  return R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":null},)"
         R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":null},)"
         R"("perks":[{"name":"specialty_ghost","label":null},{"name":"specialty_amped","label":null}],)"
         R"("extraPerks":[{"name":"specialty_eod","label":null}]})";
}

// The same loadout with every label filled.
std::string filled_loadout() {
  return R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":"M4A1"},)"
         R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"M19"},)"
         R"("perks":[{"name":"specialty_ghost","label":"Ghost"},{"name":"specialty_amped","label":"Amped"}],)"
         R"("extraPerks":[{"name":"specialty_eod","label":"E.O.D."}]})";
}

// The default times lie 600 seconds apart, hence 05:00:00 and 05:10:00 in the expected texts. The
// times fragment has to end with its own comma; an empty one gives a match without times, to which
// no date-times are added.
std::string match(
    const std::string& player,
    const std::string& times = R"("utcStartSeconds":1614574800,"utcEndSeconds":1614575400,)") {
  return "{" + times + R"("player":)" + player + "}";
}

// A match as match() makes it, after the walk added its date-times.
std::string timed_match(const std::string& player) {
  // The date-times stand after the player because Boost.JSON appends new keys to an object, start
  // before end.
  return R"({"utcStartSeconds":1614574800,"utcEndSeconds":1614575400,"player":)" + player +
         R"(,"utcStartDateTime":"Monday, March 01, 2021, 05:00:00 AM",)"
         R"("utcEndDateTime":"Monday, March 01, 2021, 05:10:00 AM"})";
}

std::string data_of(const std::string& matches) { return R"({"matches":[)" + matches + "]}"; }

class FillMatchLabels : public ::testing::Test {
 protected:
  // Setting the variable is enough here, since fill_match_labels refreshes the zone before it
  // renders anything.
  void SetUp() override { ::setenv("TZ", "UTC0", 1); }

  // Fills `data` and returns it as compact JSON text.
  static std::string filled(const std::string& data, const json::value& weapons = kWeapons,
                            const json::value& perks = kPerks) {
    // Each call parses its own copy, so no test sees data that another one filled.
    json::value value = parse_json(data);
    fill_match_labels(value, weapons, perks);
    return json::serialize(value);
  }

  // Sends the expected text through the same parser and serializer, so that spacing and number
  // formatting cannot cause a difference, while the order of members still can.
  static std::string compact(const std::string& text) { return json::serialize(parse_json(text)); }
};

TEST_F(FillMatchLabels, DataWithoutMatchesIsLeftAlone) {
  // In the first text "matches" sits inside an array element, which shows that only a top-level
  // object is searched for it. The others are an empty list, an object without the member, and two
  // values that are no objects.
  for (const char* data :
       {R"([{"matches":[]}])", R"({"matches":[]})", R"({"other":1})", "null", R"("text")"}) {
    EXPECT_EQ(filled(data), compact(data));
  }
}

// Two matches with two "loadouts" entries each show that the walk goes on past the first element
// at both levels.
TEST_F(FillMatchLabels, FillsTimesAndEveryLoadout) {
  const std::string player =
      R"({"loadouts":[)" + loadout() + "," + loadout() + R"(],"loadout":[)" + loadout() + "]}";
  const std::string expected_player = R"({"loadouts":[)" + filled_loadout() + "," +
                                      filled_loadout() + R"(],"loadout":[)" + filled_loadout() +
                                      "]}";
  EXPECT_EQ(filled(data_of(match(player) + "," + match(player))),
            compact(data_of(timed_match(expected_player) + "," + timed_match(expected_player))));
}

// The first match lacks "loadout", so the walk ends after its times and "loadouts" are filled. The
// second match is complete but is expected exactly as it went in, without even its date-times.
TEST_F(FillMatchLabels, MissingLoadoutStopsTheWalkAfterTheLoadouts) {
  const std::string first = match(R"({"loadouts":[)" + loadout() + "]}");
  const std::string second = match(R"({"loadouts":[)" + loadout() + R"(],"loadout":[]})");
  EXPECT_EQ(
      filled(data_of(first + "," + second)),
      compact(data_of(timed_match(R"({"loadouts":[)" + filled_loadout() + "]}") + "," + second)));
}

// The same loadout goes into both lists. "Sidearm" differs from the table's "M19", so the test
// would notice an existing label being overwritten. Under "loadouts" the perks are filled all the
// same; under "loadout" the labelled secondary weapon leaves them null, though the primary weapon
// is filled.
TEST_F(FillMatchLabels, LabelledSecondaryKeepsTheLoadoutPerksButNotInLoadouts) {
  const std::string labelled =
      R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":null},)"
      R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"Sidearm"},)"
      R"("perks":[{"name":"specialty_ghost","label":null}],"extraPerks":[{"name":"specialty_eod","label":null}]})";
  const std::string in_loadouts =
      R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":"M4A1"},)"
      R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"Sidearm"},)"
      R"("perks":[{"name":"specialty_ghost","label":"Ghost"}],"extraPerks":[{"name":"specialty_eod","label":"E.O.D."}]})";
  const std::string in_loadout =
      R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":"M4A1"},)"
      R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"Sidearm"},)"
      R"("perks":[{"name":"specialty_ghost","label":null}],"extraPerks":[{"name":"specialty_eod","label":null}]})";
  const std::string player = R"({"loadouts":[)" + labelled + R"(],"loadout":[)" + labelled + "]}";
  EXPECT_EQ(filled(data_of(match(player, ""))),
            compact(data_of(R"({"player":{"loadouts":[)" + in_loadouts + R"(],"loadout":[)" +
                            in_loadout + "]}}")));
}

// A missing time does not end the walk, unlike other missing members: the labels of both matches
// are filled. The second match has an end but no start, and gets no date-time at all because
// fill_times returns at the missing start.
TEST_F(FillMatchLabels, MissingEndTimeSetsTheStartOnlyAndMissingStartSetsNeither) {
  const std::string player = R"({"loadouts":[)" + loadout() + R"(],"loadout":[]})";
  const std::string filled_player = R"({"loadouts":[)" + filled_loadout() + R"(],"loadout":[]})";
  EXPECT_EQ(filled(data_of(match(player, R"("utcStartSeconds":1614574800,)") + "," +
                           match(player, R"("utcEndSeconds":1614575400,)"))),
            compact(data_of(R"({"utcStartSeconds":1614574800,"player":)" + filled_player +
                            R"(,"utcStartDateTime":"Monday, March 01, 2021, 05:00:00 AM"},)"
                            R"({"utcEndSeconds":1614575400,"player":)" +
                            filled_player + "}")));
}

// The old date-time stands before the seconds and must keep that position, as assigning to an
// existing key replaces only its value. The empty player then ends the walk, after the times are
// done.
TEST_F(FillMatchLabels, ExistingDateTimesAreReplacedInPlace) {
  const std::string data =
      R"({"matches":[{"utcStartDateTime":"old","utcStartSeconds":0,"player":{}}]})";
  EXPECT_EQ(filled(data),
            compact(R"({"matches":[{"utcStartDateTime":"Thursday, January 01, 1970, 12:00:00 AM",)"
                    R"("utcStartSeconds":0,"player":{}}]})"));
}

// Both weapons get their labels while the perks stay null, so an error record in place of the
// perks document costs only the perk labels.
TEST_F(FillMatchLabels, FailedPerksDocumentLeavesPerksNullAndFillsWeapons) {
  const std::string player = R"({"loadouts":[)" + loadout() + R"(],"loadout":[]})";
  const std::string expected =
      R"({"primaryWeapon":{"name":"iw8_ar_mike4","label":"M4A1"},)"
      R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"M19"},)"
      R"("perks":[{"name":"specialty_ghost","label":null},{"name":"specialty_amped","label":null}],)"
      R"("extraPerks":[{"name":"specialty_eod","label":null}]})";
  EXPECT_EQ(filled(data_of(match(player, "")), kWeapons, kErrorRecord),
            compact(data_of(R"({"player":{"loadouts":[)" + expected + R"(],"loadout":[]}})")));
}

// Covers an unknown name and a missing name, for a weapon and for a perk. None of them ends the
// walk or throws, and the data comes back unchanged.
TEST_F(FillMatchLabels, UnknownOrMissingNamesLeaveLabelsNull) {
  const std::string odd =
      R"({"primaryWeapon":{"name":"iw8_unknown","label":null},"secondaryWeapon":{"label":null},)"
      R"("perks":[{"label":null},{"name":"specialty_none","label":null}],"extraPerks":[]})";
  const std::string data = data_of(match(R"({"loadouts":[)" + odd + R"(],"loadout":[]})", ""));
  EXPECT_EQ(filled(data), compact(data));
}

TEST_F(FillMatchLabels, MissingMembersEndTheWalkKeepingWhatWasFilled) {
  // The broken loadouts lack, in turn, the primary weapon, the primary weapon's label, the "perks"
  // list and a perk's label. Each follows a good loadout, which must be filled, and precedes a
  // second match, which must stay as it was. In the first, the secondary weapon could be filled
  // but is never reached.
  for (
      const std::string broken : {
          R"({"secondaryWeapon":{"name":"iw8_pi_papa320","label":null},"perks":[],"extraPerks":[]})",
          R"({"primaryWeapon":{"name":"iw8_pi_papa320"},"secondaryWeapon":{"label":null},"perks":[],"extraPerks":[]})",
          R"({"primaryWeapon":{"label":null},"secondaryWeapon":{"label":null},"extraPerks":[]})",
          R"({"primaryWeapon":{"label":null},"secondaryWeapon":{"label":null},"perks":[{"name":"x"}],"extraPerks":[]})",
      }) {
    const std::string data =
        data_of(match(R"({"loadouts":[)" + loadout() + "," + broken + "]}", "") + "," +
                match(R"({"loadouts":[)" + loadout() + "]}", ""));
    const std::string expected =
        data_of(match(R"({"loadouts":[)" + filled_loadout() + "," + broken + "]}", "") + "," +
                match(R"({"loadouts":[)" + loadout() + "]}", ""));
    EXPECT_EQ(filled(data), compact(expected)) << broken;
  }
  // Without a player the first match still gets its start text, because times come first; the
  // second match is not reached.
  const std::string no_player = R"({"matches":[{"utcStartSeconds":0},{"utcStartSeconds":0}]})";
  EXPECT_EQ(
      filled(no_player),
      compact(
          R"({"matches":[{"utcStartSeconds":0,"utcStartDateTime":"Thursday, January 01, 1970, 12:00:00 AM"},{"utcStartSeconds":0}]})"));
}

TEST_F(FillMatchLabels, DataOfAnotherKindFails) {
  // Each text has one fault, going inwards from "matches" to a perk element and ending with the
  // times. The weapons in the two perks cases have null labels and no names, so the walk passes
  // them and reaches the faulty perks. The last text has a valid start, so its failure comes from
  // the end time.
  for (
      const std::string data : {
          R"({"matches":{}})",
          R"({"matches":[1]})",
          R"({"matches":[{"player":null}]})",
          R"({"matches":[{"player":{"loadouts":{}}}]})",
          R"({"matches":[{"player":{"loadouts":[7]}}]})",
          R"({"matches":[{"player":{"loadouts":[{"primaryWeapon":"iw8"}]}}]})",
          R"({"matches":[{"player":{"loadouts":[{"primaryWeapon":{"name":1,"label":null}}]}}]})",
          R"({"matches":[{"player":{"loadouts":[{"primaryWeapon":{"name":"x","label":5}}]}}]})",
          R"({"matches":[{"player":{"loadouts":[{"primaryWeapon":{"label":null},"secondaryWeapon":{"label":null},"perks":3}]}}]})",
          R"({"matches":[{"player":{"loadouts":[{"primaryWeapon":{"label":null},"secondaryWeapon":{"label":null},"perks":[null]}]}}]})",
          R"({"matches":[{"utcStartSeconds":"1614574800"}]})",
          R"({"matches":[{"utcStartSeconds":0,"utcEndSeconds":1e300}]})",
      }) {
    EXPECT_THROW(filled(data), velmora::Error) << data;
  }
}

// The match has no "loadout", which would end the walk quietly, so the errors must come from the
// look-ups in "loadouts" before it. The first call fails at the primary weapon; the second gets
// past both weapons and fails at the first perk.
TEST_F(FillMatchLabels, LookUpInADocumentThatIsNoObjectFails) {
  const std::string data = data_of(match(R"({"loadouts":[)" + loadout() + "]}", ""));
  EXPECT_THROW(filled(data, parse_json("[1]"), kPerks), velmora::Error);
  EXPECT_THROW(filled(data, kWeapons, parse_json("null")), velmora::Error);
}

TEST_F(FillMatchLabels, FilledDataStaysWhenALaterMatchFails) {
  // Calls the function directly, since filled() would lose the value when the exception passes
  // through. The first match is complete with two empty lists, so the walk goes on to the second,
  // whose start is text and throws.
  json::value data =
      parse_json(R"({"matches":[{"utcStartSeconds":0,"player":{"loadouts":[],"loadout":[]}},)"
                 R"({"utcStartSeconds":"x"}]})");
  EXPECT_THROW(fill_match_labels(data, kWeapons, kPerks), velmora::Error);
  EXPECT_TRUE(data.at("matches").at(0).as_object().contains("utcStartDateTime"));
}

}  // namespace
