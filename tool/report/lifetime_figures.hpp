// File: the lifetime numbers the report shows from stats/stats.json.
//
// stats.json comes in two shapes: as the API sent it (numbers, identifiers
// such as "war" and "iw8_ar_mike4") and cleaned by the tool (durations as
// "0 Days 5 Hours 12 Minutes 3 Seconds", display names as keys). Both give the
// same figures here, so the report works whether or not the player cleaned.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tool {

/** Weapons in the lifetime chart. */
inline constexpr std::size_t kTopWeapons = 10;

/** One weapon's lifetime kills and accuracy (a fraction, 0 to 1). */
struct WeaponFigures {
  std::string name;
  double kills = 0;
  std::optional<double> accuracy;
};

/** Lifetime time played in one mode. */
struct ModeTime {
  std::string name;
  double seconds = 0;
};

/** What the lifetime cards and charts show; a number stats.json lacks is empty. */
struct LifetimeFigures {
  /** The "username" of the statistics, empty when absent. */
  std::string player;
  std::optional<double> kd;
  /** Wins over games played, 0 to 1. */
  std::optional<double> win_rate;
  /** Wins ("wins") and games played ("gamesPlayed", else "totalGamesPlayed"). */
  std::optional<double> wins;
  std::optional<double> games_played;
  std::optional<double> kills;
  std::optional<double> deaths;
  /** Seconds. */
  std::optional<double> time_played;
  std::optional<double> score_per_minute;
  /** The kTopWeapons weapons with the most kills, most first (ties by name). */
  std::vector<WeaponFigures> top_weapons;
  /** Modes with time played, most first (ties by name). */
  std::vector<ModeTime> time_per_mode;
};

/**
 * The lifetime figures of a stats.json document, raw or cleaned: the whole file
 * ({"status": ..., "data": {...}}) or its "data", as answer_data reads it.
 * Nothing when the document holds no lifetime statistics (an error record,
 * another kind of file).
 */
std::optional<LifetimeFigures> lifetime_figures(const boost::json::value& stats);

/**
 * Seconds of a duration: a number as it is, or a text the tool rendered,
 * "D Days H Hours M Minutes S Seconds" (days may be negative). Nothing for
 * anything else.
 */
std::optional<double> duration_seconds(const boost::json::value& duration);

}  // namespace velmora::tool
