// File: the numbers the report draws from a player's Warzone matches.
//
// A Warzone match has no result: the player's team ends at a place among the
// teams (ArchivedMatch::placement, 1 for the winners). This turns a player's
// Warzone matches into wins, top-5 and top-10 rates, a distribution of the
// places and the numbers per mode, beside the multiplayer figures of
// match_figures and never mixed with them: which history a match belongs to
// decides where it counts (is_multiplayer, is_warzone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/shared_matches.hpp"

namespace velmora::tool {

/** Whether `match` is of a multiplayer history (mode type "mp"). */
bool is_multiplayer(const ArchivedMatch& match);
/** Whether `match` is of a Warzone history (mode type "wz" or "wz2"). */
bool is_warzone(const ArchivedMatch& match);

/**
 * The match's place as a whole number from 1 on; nothing when the archive
 * knows none or holds something no place is (0, negative, a fraction, NaN,
 * or beyond what an int64 holds).
 */
std::optional<std::int64_t> placement_of(const ArchivedMatch& match);

/** The most teams a match may have; a larger number of teams is no match's. */
inline constexpr std::int64_t kMostTeams = 1000;

/**
 * The number of teams of the match as a whole number; nothing when the
 * archive knows none or holds something no number of teams is (not a whole
 * number, fewer than the match's place, more than kMostTeams, NaN, infinite).
 */
std::optional<std::int64_t> team_count_of(const ArchivedMatch& match);

/**
 * The place as the tables show it: "1st", "16th", "16th of 50" when the
 * number of teams is known (team_count_of), "–" without a place.
 */
std::string placement_text(const ArchivedMatch& match);

/** Places from `first` to `last`, both included, as a bar of the placement distribution. */
struct PlacementBand {
  std::int64_t first;
  std::int64_t last;
  std::string_view label;
};
inline constexpr std::array<PlacementBand, 6> kPlacementBands = {{
    {1, 1, "1st"},
    {2, 5, "2nd\u20135th"},
    {6, 10, "6th\u201310th"},
    {11, 20, "11th\u201320th"},
    {21, 50, "21st\u201350th"},
    {51, std::numeric_limits<std::int64_t>::max(), "51st and below"},
}};

/**
 * Warzone matches added up. The rates count only the matches with a place
 * (placement_of); kills, deaths and damage are those of `numbers` (Tally),
 * whose result-based figures (win_rate) mean nothing here and are not shown.
 */
struct WarzoneTally {
  std::size_t matches = 0;
  /** Matches with a place, and among them the wins (1st), top 5 and top 10. */
  std::size_t placed = 0;
  std::size_t wins = 0;
  std::size_t top5 = 0;
  std::size_t top10 = 0;
  /** Matches per band of kPlacementBands, in its order. */
  std::array<std::size_t, kPlacementBands.size()> bands{};
  /** Kills, deaths, damage, the last start. */
  Tally numbers;

  void add(const ArchivedMatch& match);
  /** Wins, top 5 and top 10 over the matches with a place, 0 to 1; nothing without any. */
  std::optional<double> win_rate() const;
  std::optional<double> top5_rate() const;
  std::optional<double> top10_rate() const;
};

/** The tally of one Warzone mode under its display name ("BR Quads"). */
struct WarzoneModeFigures {
  std::string name;
  WarzoneTally tally;
};

/** Everything the report shows of one player's Warzone matches. */
struct WarzoneFigures {
  std::string player;
  /** Oldest first (by start, then match id). */
  std::vector<ArchivedMatch> matches;
  WarzoneTally total;
  /** Most played first, ties by name; identifiers of one display name count as one. */
  std::vector<WarzoneModeFigures> modes;
};

/**
 * The Warzone figures of `player` from `matches` (any order): only the
 * matches that is_warzone takes count, the others are left out.
 */
WarzoneFigures warzone_figures(std::string player, std::span<const ArchivedMatch> matches);

/** Two players' Warzone matches together (shared_matches) and apart, in tallies. */
using WarzonePlayedTogether = TogetherAndApart<WarzoneTally>;

/**
 * Every pair of `players` with a Warzone match in common (the same title,
 * mode type and match id), in the order of the players (first, then second).
 */
std::vector<WarzonePlayedTogether> warzone_played_together(std::span<const WarzoneFigures> players);

}  // namespace velmora::tool
