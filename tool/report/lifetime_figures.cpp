/*
 * Turns a lifetime statistics document into the plain numbers, weapon list and mode list that the
 * report shows. lifetime_figures finds the "lifetime" object, reads the totals under "all", and
 * hands the item and mode objects to helpers that filter, name and sort them. Values of the wrong
 * kind are treated like absent ones, so a damaged branch leaves its own figures empty and the
 * others intact. Durations pass through duration_seconds and keys through one naming helper, which
 * is how raw and cleaned documents end up with the same figures.
 */
#include "tool/report/lifetime_figures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tool/clean/time_rendering.hpp"
#include "velmora/internal/replacements.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

// Gives null when the entry is no object or has no "properties" object. The pointer leads into the
// document, so it is valid only as long as that document is.
const boost::json::object* properties_of(const boost::json::value& entry) {
  const boost::json::object* object = entry.if_object();
  if (object == nullptr) return nullptr;
  const boost::json::value* properties = object->if_contains("properties");
  return properties == nullptr ? nullptr : properties->if_object();
}

// For an absent key, if_contains yields a null pointer, which goes to number_of as it is.
std::optional<double> property(const boost::json::object& properties, std::string_view key) {
  return number_of(properties.if_contains(key));
}

// Weapons and modes both get their names here, so that an identifier and its display name lead to
// the same text.
std::string shown_name(std::string_view key) { return std::string(display_name_or_text(key)); }

// The item categories that hold weapons, under their identifiers and display
// names; equipment, field upgrades and the like are left out.
bool is_weapon_category(std::string_view category) {
  // Built from the replacement table on the first call and kept for the rest of the run.
  // std::less<> allows a lookup by string_view without building a string each time.
  static const std::set<std::string, std::less<>> categories = [] {
    std::set<std::string, std::less<>> names;
    for (const Replacement& row : replacements()) {
      if (row.identifier.starts_with("weapon_")) {
        names.emplace(row.identifier);
        names.emplace(row.display_name);
      }
    }
    return names;
  }();
  // The prefix test also accepts a weapon category that the table does not list; the set is what
  // recognises the display names of a cleaned document.
  return category.starts_with("weapon_") || categories.contains(category);
}

std::vector<WeaponFigures> top_weapons(const boost::json::object& item_data) {
  std::vector<WeaponFigures> weapons;
  for (const auto& [category, items] : item_data) {
    const boost::json::object* by_weapon = items.if_object();
    if (by_weapon == nullptr || !is_weapon_category(category)) continue;
    for (const auto& [weapon, entry] : *by_weapon) {
      const boost::json::object* properties = properties_of(entry);
      if (properties == nullptr) continue;
      const std::optional<double> kills = property(*properties, "kills");
      // NaN has no place in the order by kills (the sort needs one).
      if (!kills || std::isnan(*kills)) continue;
      std::optional<double> accuracy = property(*properties, "accuracy");
      const std::optional<double> hits = property(*properties, "hits");
      const std::optional<double> shots = property(*properties, "shots");
      // A given accuracy is kept; only a missing one is worked out, and only with shots above 0 to
      // avoid dividing by zero. 1 hit in 4 shots gives 0.25.
      if (!accuracy && hits && shots && *shots > 0) accuracy = *hits / *shots;
      weapons.push_back({shown_name(weapon), *kills, accuracy});
    }
  }
  // The name breaks ties, so equal kills give the same order whatever the order in the document.
  // Cutting to kTopWeapons has to come after the sort, or it would keep whichever weapons came
  // first.
  std::sort(weapons.begin(), weapons.end(), [](const WeaponFigures& a, const WeaponFigures& b) {
    return a.kills != b.kills ? a.kills > b.kills : a.name < b.name;
  });
  if (weapons.size() > kTopWeapons) weapons.resize(kTopWeapons);
  return weapons;
}

std::vector<ModeTime> time_per_mode(const boost::json::object& modes) {
  // Raw identifiers that share a display name ("br_87", "br_brsolo") add up.
  std::map<std::string, double> by_name;
  for (const auto& [mode, entry] : modes) {
    const boost::json::object* properties = properties_of(entry);
    if (properties == nullptr) continue;
    const boost::json::value* time_played = properties->if_contains("timePlayed");
    const std::optional<double> seconds =
        time_played == nullptr ? std::nullopt : duration_seconds(*time_played);
    // The comparison drops zero and negative times and NaN as well, since NaN > 0 is false; the
    // sort below therefore has only values it can order.
    if (seconds && *seconds > 0) by_name[shown_name(mode)] += *seconds;
  }
  std::vector<ModeTime> times;
  for (const auto& [name, seconds] : by_name) times.push_back({name, seconds});
  // The map delivers the names in alphabetical order; this puts the longest time first and keeps
  // the alphabet for equal times.
  std::sort(times.begin(), times.end(), [](const ModeTime& a, const ModeTime& b) {
    return a.seconds != b.seconds ? a.seconds > b.seconds : a.name < b.name;
  });
  return times;
}

}  // namespace

std::optional<double> duration_seconds(const boost::json::value& duration) {
  if (const std::optional<double> seconds = number_of(&duration)) return seconds;
  const boost::json::string* text = duration.if_string();
  if (text == nullptr) return std::nullopt;
  // The text parser returns a JSON value, so its result goes through number_of like a plain
  // number. "-1 Days 23 Hours 59 Minutes 55 Seconds" is -86400 + 86395 = -5.
  const std::optional<boost::json::value> seconds = parse_duration_text(*text);
  return seconds ? number_of(&*seconds) : std::nullopt;
}

std::optional<LifetimeFigures> lifetime_figures(const boost::json::value& stats) {
  const boost::json::object* data = answer_data(stats);
  if (data == nullptr) return std::nullopt;
  const boost::json::value* lifetime_value = data->if_contains("lifetime");
  const boost::json::object* lifetime = lifetime_value ? lifetime_value->if_object() : nullptr;
  // Only a missing "lifetime" object means nothing at all. An object without "all" still gives a
  // result, with its totals empty.
  if (lifetime == nullptr) return std::nullopt;

  LifetimeFigures figures;
  if (const boost::json::value* username = data->if_contains("username")) {
    if (const boost::json::string* name = username->if_string()) figures.player = *name;
  }
  const boost::json::value* all_value = lifetime->if_contains("all");
  if (const boost::json::object* all = all_value ? properties_of(*all_value) : nullptr) {
    figures.kills = property(*all, "kills");
    figures.deaths = property(*all, "deaths");
    figures.kd = property(*all, "kdRatio");
    // Used only when the document gives no ratio. Deaths count as at least 1, so 30 kills without
    // a death give 30 and not infinity.
    if (!figures.kd && figures.kills && figures.deaths) {
      figures.kd = *figures.kills / std::max(*figures.deaths, 1.0);
    }
    if (const boost::json::value* time_played = all->if_contains("timePlayedTotal")) {
      figures.time_played = duration_seconds(*time_played);
    }
    figures.wins = property(*all, "wins");
    figures.games_played = property(*all, "gamesPlayed");
    if (!figures.games_played) figures.games_played = property(*all, "totalGamesPlayed");
    const std::optional<double>& wins = figures.wins;
    const std::optional<double>& games = figures.games_played;
    // Worked out here in every case; without games played, or with 0, it stays empty.
    if (wins && games && *games > 0) figures.win_rate = *wins / *games;
    figures.score_per_minute = property(*all, "scorePerMinute");
    const std::optional<double> score = property(*all, "score");
    // The time played must have been read before this point. Seconds are divided by 60 first: a
    // score of 6000 in 1200 seconds is 6000 / 20 = 300 a minute.
    if (!figures.score_per_minute && score && figures.time_played && *figures.time_played > 0) {
      figures.score_per_minute = *score / (*figures.time_played / 60);
    }
  }
  if (const boost::json::value* item_data = lifetime->if_contains("itemData")) {
    if (const boost::json::object* items = item_data->if_object()) {
      figures.top_weapons = top_weapons(*items);
    }
  }
  if (const boost::json::value* mode = lifetime->if_contains("mode")) {
    if (const boost::json::object* modes = mode->if_object()) {
      figures.time_per_mode = time_per_mode(*modes);
    }
  }
  return figures;
}

}  // namespace velmora::tool
