// File: one match of a player as the local match archive keeps it.
//
// The archive (stats/history.sqlite) stores every match a player's fetches and
// backfills have brought, one row per player and match. This is the part of a
// row that the report and the CSV export read: when and where the match was,
// how it ended, and the player's own numbers. Mode and map are the game's
// identifiers as the API sent them ("war", "mp_crash"); readers turn them into
// display names. A number the API left out is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {

/**
 * The moments a match may start or end at, in epoch seconds: from
 * 1970-01-01T00:00:01Z to 9999-12-31T23:59:59Z. The archive takes no match
 * with a time outside (such a time is no match's, and the dates of the report
 * and the backfill's "older than" cannot be made from it); rows that earlier
 * versions stored may still hold one, so readers check.
 */
inline constexpr std::int64_t kFirstMatchSecond = 1;
inline constexpr std::int64_t kLastMatchSecond = 253402300799;

/** Whether `seconds` lies within kFirstMatchSecond and kLastMatchSecond. */
constexpr bool is_match_time(std::int64_t seconds) {
  return seconds >= kFirstMatchSecond && seconds <= kLastMatchSecond;
}

/**
 * Which history a page of matches belongs to, as the API's paths name it:
 * the title ("mw") and the mode type ("mp"; "wz" for Warzone).
 */
struct HistoryKind {
  std::string title = "mw";
  std::string mode_type = "mp";

  bool operator==(const HistoryKind&) const = default;
};

struct ArchivedMatch {
  /** The player the match belongs to, as the archive keys it. */
  std::string player;
  /**
   * The history the match came from, as the API's paths name it: the title
   * ("mw", "mw2", "cw", "vg") and the mode type ("mp" for multiplayer, "wz"
   * and "wz2" for Warzone).
   */
  std::string title = "mw";
  std::string mode_type = "mp";
  /** The API's "matchID". */
  std::string match_id;
  /** Start and end in epoch seconds (UTC). */
  std::int64_t start_seconds = 0;
  std::int64_t end_seconds = 0;
  /** Mode and map identifiers ("war", "mp_crash"); empty when unknown. */
  std::string mode;
  std::string map;
  /** "win", "loss", "draw" or whatever else the API said; empty when unknown. */
  std::string result;

  // The player's numbers of this match (the match's "playerStats").
  std::optional<double> kills;
  std::optional<double> deaths;
  /** The K/D the API gave for the match (the report computes its own from kills and deaths). */
  std::optional<double> api_kd_ratio;
  std::optional<double> score;
  std::optional<double> score_per_minute;
  /** A fraction of shots that hit, 0 to 1. */
  std::optional<double> accuracy;
  std::optional<double> damage_done;
  std::optional<double> damage_taken;
  std::optional<double> headshots;
  std::optional<double> assists;
  /** Seconds. */
  std::optional<double> time_played;
  /** Warzone: the team's place at the end ("teamPlacement"), 1 for the winners. */
  std::optional<double> placement;
  /** Warzone: the number of teams in the match (the match's "teamCount"), when the API sent it. */
  std::optional<double> team_count;
  /**
   * The weapon identifiers of the loadouts the player took into the match
   * ("iw8_ar_mike4"), each once, in the order the match names them; empty
   * when it names none (match_weapons).
   */
  std::vector<std::string> weapons;
};

}  // namespace velmora::tool
