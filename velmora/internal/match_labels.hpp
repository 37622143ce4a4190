// File: filling a match list's missing labels and readable times.
//
// The API's match lists name weapons and perks by identifier and often leave
// their display labels null, and give start and end as epoch seconds. This walk
// fills the labels from the mapping documents and adds local date-times:
//
// - for each match in data.matches, in order: "utcStartDateTime" and
//   "utcEndDateTime" from "utcStartSeconds" and "utcEndSeconds" (each only when
//   its number is present);
// - then for every loadout of player.loadouts: null labels of primaryWeapon,
//   secondaryWeapon (from the weapons document), and of each element of
//   "perks" and "extraPerks" (from the perks document);
// - then for every loadout of player.loadout: the primary weapon, and only when
//   the secondary weapon's label is null, the secondary weapon, "perks" and
//   "extraPerks".
//
// A missing member ends the whole walk at once, keeping what was filled; a
// name the document lacks, or an element without "name", leaves its label
// null. Anything of another kind than described fails with velmora::Error.
#pragma once

#include <boost/json/value.hpp>

namespace velmora::internal {

/**
 * Fills `data` in place as described above. Data that is not an object with a
 * "matches" member is left alone. A look-up in a document that is not an
 * object fails with velmora::Error, and so does a time that cannot be
 * rendered; data filled before a failure stays filled.
 */
void fill_match_labels(boost::json::value& data, const boost::json::value& weapons,
                       const boost::json::value& perks);

}  // namespace velmora::internal
