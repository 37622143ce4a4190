// File: the numbers the report draws from a player's archived matches.
//
// Turns the archive's rows into what the charts and tables show: K/D per match
// with a rolling mean, sessions of play, and matches, win rate and K/D per mode
// and per map. Pure functions over values, so the page writer only lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/shared_matches.hpp"

namespace velmora::tool {

/** Matches in the rolling K/D. */
inline constexpr std::size_t kRollingWindow = 20;
/**
 * Two matches belong to one session when the second starts less than this
 * after the first ended.
 */
inline constexpr std::int64_t kSessionGapSeconds = 3600;

/**
 * The one K/D of the report and the CSV: kills over deaths, and the kills
 * when there are no deaths. Of a set of matches it is their kills over their
 * deaths, never a mean of their K/Ds.
 */
double kd_of(double kills, double deaths);

/**
 * A match's K/D (kd_of its kills and deaths); nothing when either is unknown.
 * The API's own per-match value (api_kd_ratio) plays no part.
 */
std::optional<double> match_kd(const ArchivedMatch& match);

/**
 * Matches added up: how many, how they ended, and the player's numbers. Each
 * figure counts only the matches that know what it needs, so a match without
 * damage lowers no damage per match.
 */
struct Tally {
  std::size_t matches = 0;
  /** Matches with a known result, and the wins among them. */
  std::size_t with_result = 0;
  std::size_t wins = 0;
  /** Kills and deaths of the matches that know both. */
  double kills = 0;
  double deaths = 0;
  std::size_t with_kd = 0;
  bool has_kd = false;
  /** Score and minutes played of the matches that know both (minutes > 0). */
  double score = 0;
  double minutes = 0;
  /** Damage done of the matches that know it. */
  double damage = 0;
  std::size_t with_damage = 0;
  /** The sum of the accuracies (fractions) of the matches that know theirs. */
  double accuracy_sum = 0;
  std::size_t with_accuracy = 0;
  /** Headshots and kills of the matches that know both. */
  double headshots = 0;
  double headshot_kills = 0;
  /** The latest start of a match that is a match time (is_match_time), if any. */
  std::optional<std::int64_t> last_start;

  void add(const ArchivedMatch& match);
  /** Wins over matches with a known result, 0 to 1; nothing when no result is known. */
  std::optional<double> win_rate() const;
  /** kd_of the kills and deaths; nothing when no match knows both. */
  std::optional<double> kd() const;
  /** Kills and deaths per match that knows both. */
  std::optional<double> kills_per_match() const;
  std::optional<double> deaths_per_match() const;
  /** Score over minutes played. */
  std::optional<double> score_per_minute() const;
  std::optional<double> damage_per_match() const;
  /** The mean accuracy of the matches (a match knows no shots, only its accuracy), 0 to 1. */
  std::optional<double> accuracy() const;
  /** Headshots over kills, 0 to 1. */
  std::optional<double> headshots_per_kill() const;
};

/** One match on the time axis. */
struct MatchPoint {
  std::int64_t start_seconds = 0;
  std::optional<double> kd;
  /**
   * The K/D of the last kRollingWindow matches with a K/D, this one included,
   * as one set; nothing until there are kRollingWindow of them.
   */
  std::optional<double> rolling_kd;
  std::optional<double> score_per_minute;
  /** Accuracy and headshots over kills, 0 to 1. */
  std::optional<double> accuracy;
  std::optional<double> headshots_per_kill;
  std::optional<double> damage_done;
};

/** When `match` ends as a session counts it: its end, or its start when it has no later end. */
std::int64_t session_end_of(const ArchivedMatch& match);

/**
 * Whether `match` (the next of a player's matches by start) begins a new
 * session after one that ends at `session_end`: it starts kSessionGapSeconds
 * or more after that end.
 */
bool starts_session(std::int64_t session_end, const ArchivedMatch& match);

/** Matches played with less than kSessionGapSeconds between them. */
struct Session {
  std::int64_t start_seconds = 0;
  std::int64_t end_seconds = 0;
  Tally tally;
};

/** The tally of one mode or map under its display name. */
struct GroupFigures {
  std::string name;
  Tally tally;
};

/** Everything the report shows of one player's archived matches. */
struct PlayerFigures {
  std::string player;
  /** The player's matches, oldest first. */
  std::vector<ArchivedMatch> matches;
  /** One point per match, in the order of `matches`. */
  std::vector<MatchPoint> points;
  /** Newest first. */
  std::vector<Session> sessions;
  /** Most played first, ties by name. */
  std::vector<GroupFigures> modes;
  std::vector<GroupFigures> maps;
  /**
   * The primary weapons of the loadouts the player took into the matches
   * (ArchivedMatch::weapons), most played first; a match counts for each.
   */
  std::vector<GroupFigures> weapons;
  Tally total;
};

/** The figures of one player's `matches` (any order; they are sorted by start, then id). */
PlayerFigures player_figures(std::string player, std::vector<ArchivedMatch> matches);

/** Two players' matches together (shared_matches) and apart, in tallies. */
using PlayedTogether = TogetherAndApart<Tally>;

/**
 * Every pair of `players` with at least one match in common (the same title,
 * mode type and match id), in the order of the players (first, then second).
 */
std::vector<PlayedTogether> played_together(std::span<const PlayerFigures> players);

/**
 * Splits `matches` by player and works out each player's figures. Players come
 * most matches first, ties by name; a player's matches by start, then match id.
 */
std::vector<PlayerFigures> figures_by_player(std::span<const ArchivedMatch> matches);

/**
 * The display name of a mode or map identifier: the name table's entry, the
 * identifier itself when the table has none, "Unknown" when it is empty.
 */
std::string group_name(const std::string& identifier);

/**
 * `later` minus `earlier` (`later` >= `earlier`), exact for any two 64-bit
 * moments the archive may hold, also those further apart than int64 reaches.
 */
std::uint64_t seconds_between(std::int64_t earlier, std::int64_t later);

/**
 * Indices of at most `max_points` of `count` points, evenly spread, the first
 * and the last always among them (only the last when `max_points` is 1); all
 * of them when `count` fits.
 */
std::vector<std::size_t> thinned_indices(std::size_t count, std::size_t max_points);

}  // namespace velmora::tool
