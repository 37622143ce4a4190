/*
 * Walks a match list in place, adding local date-times and replacing null labels with look-ups in
 * two mapping documents. fill_match_labels checks the outer shape, and fill_match takes each match
 * through its times, then "loadouts", then "loadout". Two exceptions separate the outcomes:
 * WalkEnded, thrown by member, is caught at the top and ends the walk quietly, while Error reaches
 * the caller. Neither undoes changes already made.
 */
#include "velmora/internal/match_labels.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <string_view>

#include "velmora/error.hpp"
#include "velmora/internal/local_time.hpp"

namespace velmora::internal {
namespace {

namespace json = boost::json;

// Thrown where a member is missing; the walk stops there and keeps what it filled.
struct WalkEnded {};

// A mapping document with the name it is reported under.
struct Document {
  // Both members only refer to outside data, so the mapping value and the characters of the name
  // must outlive the Document.
  const json::value& content;
  std::string_view name;

  // Checked at each look-up and not up front, so a document of the wrong kind causes no failure
  // while no null label with a name needs it.
  const json::object& lookup_table() const {
    if (const json::object* table = content.if_object()) return *table;
    throw Error("the mapping document " + std::string(name) + " is not a JSON object");
  }
};

[[noreturn]] void wrong_kind(std::string_view what, std::string_view expected) {
  throw Error("match data: " + std::string(what) + " is not " + std::string(expected));
}

// Absence ends the walk, whereas a member that is present but of the wrong kind is reported as an
// Error by the callers.
json::value& member(json::object& object, std::string_view key) {
  json::value* found = object.if_contains(key);
  if (found == nullptr) throw WalkEnded{};
  return *found;
}

json::object& object_member(json::object& object, std::string_view key) {
  json::object* found = member(object, key).if_object();
  if (found == nullptr) wrong_kind(key, "an object");
  return *found;
}

json::array& array_member(json::object& object, std::string_view key) {
  json::array* found = member(object, key).if_array();
  if (found == nullptr) wrong_kind(key, "an array");
  return *found;
}

// Whether the item's label is null; a label of another kind than text is a fault.
bool label_is_null(json::object& item, std::string_view what) {
  // An item without any "label" ends the walk here; it is not treated as if its label were null.
  const json::value& label = member(item, "label");
  if (!label.is_null() && !label.is_string())
    wrong_kind(std::string(what) + ".label", "text or null");
  return label.is_null();
}

// Sets a null label from the document when the item's name is found there.
void fill_label(json::object& item, const Document& document, std::string_view what) {
  if (!label_is_null(item, what)) return;
  // Looked up without member(), because a missing name only skips this item and must not end the
  // walk.
  const json::value* name = item.if_contains("name");
  if (name == nullptr) return;
  if (!name->is_string()) wrong_kind(std::string(what) + ".name", "text");
  const json::object& table = document.lookup_table();
  // The mapped value is copied whatever its kind; a name that the table lacks leaves the null in
  // place.
  if (const json::value* found = table.if_contains(name->get_string())) item["label"] = *found;
}

void fill_weapon(json::object& loadout, std::string_view key, const Document& weapons) {
  fill_label(object_member(loadout, key), weapons, key);
}

void fill_perks(json::object& loadout, std::string_view key, const Document& perks) {
  for (json::value& element : array_member(loadout, key)) {
    json::object* perk = element.if_object();
    if (perk == nullptr) wrong_kind(std::string(key) + " element", "an object");
    fill_label(*perk, perks, key);
  }
}

json::object& loadout_of(json::value& element, std::string_view list) {
  json::object* loadout = element.if_object();
  if (loadout == nullptr) wrong_kind(std::string(list) + " element", "an object");
  return *loadout;
}

void fill_times(json::object& match) {
  const json::value* start = match.if_contains("utcStartSeconds");
  if (start == nullptr) return;
  // Rendered before the insertion below, which may move the object's members and leave the start
  // pointer dangling. A failed rendering also adds no member.
  std::string start_text = render_local_time(*start, "utcStartSeconds");
  match["utcStartDateTime"] = std::move(start_text);
  // Fetched only after the start text is stored, for the same reason: an earlier pointer might no
  // longer be valid.
  const json::value* end = match.if_contains("utcEndSeconds");
  if (end == nullptr) return;
  std::string end_text = render_local_time(*end, "utcEndSeconds");
  match["utcEndDateTime"] = std::move(end_text);
}

void fill_match(json::value& element, const Document& weapons, const Document& perks) {
  json::object* match = element.if_object();
  if (match == nullptr) wrong_kind("a match", "an object");
  // Comes before the player is looked up, since its insertions could invalidate a reference into
  // the match. It also means that a match without a player still gets its date-times.
  fill_times(*match);
  json::object& player = object_member(*match, "player");
  for (json::value& entry : array_member(player, "loadouts")) {
    json::object& loadout = loadout_of(entry, "loadouts");
    fill_weapon(loadout, "primaryWeapon", weapons);
    fill_weapon(loadout, "secondaryWeapon", weapons);
    fill_perks(loadout, "perks", perks);
    fill_perks(loadout, "extraPerks", perks);
  }
  // A match without "loadout" ends the walk here, after its "loadouts" have been filled.
  for (json::value& entry : array_member(player, "loadout")) {
    json::object& loadout = loadout_of(entry, "loadout");
    fill_weapon(loadout, "primaryWeapon", weapons);
    json::object& secondary = object_member(loadout, "secondaryWeapon");
    // A loadout whose secondary weapon already has a label keeps its perks as they are.
    if (!label_is_null(secondary, "secondaryWeapon")) continue;
    // Has to follow the test above: once filled, the label is no longer null, and testing it then
    // would skip the perks of this loadout too.
    fill_label(secondary, weapons, "secondaryWeapon");
    fill_perks(loadout, "perks", perks);
    fill_perks(loadout, "extraPerks", perks);
  }
}

}  // namespace

void fill_match_labels(json::value& data, const json::value& weapons, const json::value& perks) {
  json::object* object = data.if_object();
  if (object == nullptr) return;
  json::value* matches = object->if_contains("matches");
  if (matches == nullptr) return;
  json::array* list = matches->if_array();
  if (list == nullptr) wrong_kind("matches", "an array");
  // Done once for each list, so that the times follow the current TZ even if it changed since the
  // last call.
  refresh_time_zone();
  const Document weapon_document{weapons, "weapon-ids.json"};
  const Document perk_document{perks, "perks.json"};
  try {
    // The try surrounds the whole loop, so a member missing from one match leaves all later
    // matches untouched as well.
    for (json::value& match : *list) fill_match(match, weapon_document, perk_document);
  } catch (const WalkEnded&) {
    // A missing member ends the walk; what was filled stays.
  }
}

}  // namespace velmora::internal
