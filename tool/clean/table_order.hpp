// File: ordering the tables of the statistics file.
//
// The per-mode table and the item tables of the statistics are put in
// descending order of their sort key (time played, kills, uses, times awarded,
// or an accolade's own value), so the most played mode and the most used item
// come first. Which tables are ordered, and by what, depends on their key:
//
//   "mode"                                        entry.properties.timePlayed
//   "Assault Rifles", "Shotguns", "Marksman Rifles", "Snipers", "LMGs",
//   "Launchers", "Pistols", "SMGs", "Melee"       entry.properties.kills
//   "Field Upgrades", "Tactical Equipment",
//   "Lethal Equipment"                            entry.properties.uses
//   "Scorestreaks"   each member is a table of    entry.properties.awardedCount
//   "Accolades"      its "properties" member      the entry's own value
//
// Objects under any other key are walked for more tables; the tables above are
// not walked into, and arrays are never entered or reordered.
#pragma once

#include <boost/json/value.hpp>

namespace velmora::tool {

/**
 * Orders the tables inside `data` in place and returns `data`. A value that is
 * not an object is returned unchanged.
 *
 * Ordering is stable and largest first, so a second pass changes nothing.
 * Sort keys compare by the quantity they stand for: numbers by value across
 * integers and reals (NaN below every other number), and a duration text as
 * the time rendering writes it ("2 Days 0 Hours 5 Minutes 0 Seconds", days
 * possibly negative) by the seconds it describes, so durations and numbers
 * may share a table. When any key is another text, the keys must all be
 * texts and compare code point by code point ("9" above "10"). A table of
 * fewer than two entries is not compared.
 *
 * Throws std::runtime_error naming the table and its place in the document
 * when a table lacks the shape its key calls for: a table (or a member of
 * "Scorestreaks") that is not an object, an entry without a "properties"
 * object holding the sort key (also in a table of one entry), an "Accolades"
 * "properties" that is not an object, or, in a table of two or more entries,
 * sort keys that mix numbers with texts other than durations, or include
 * anything but numbers and texts (null, a boolean, an object, an array).
 * `data` may then be partly ordered.
 */
boost::json::value& sort_data(boost::json::value& data);

}  // namespace velmora::tool
