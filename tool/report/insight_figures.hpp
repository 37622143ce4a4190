// File: the insights of a player's matches: records, streaks, this week and
// month against the last, and when the player plays best.
//
// Worked out in one pass over a player's matches of one kind (multiplayer or
// Warzone, never mixed), oldest first, as match_figures and warzone_figures
// keep them. Hours, days, weeks and months are those of the local zone
// (local_calendar). A win is a multiplayer "win" or a Warzone 1st place.
// Numbers the archive holds that no match has (NaN, infinite, negative)
// set no record and count in no figure that needs them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/match_figures.hpp"

namespace velmora::tool {

/** Which history the matches are of: it decides what a win is and which records there are. */
enum class PlayKind { kMultiplayer, kWarzone };

/** A K/D record counts only matches with at least this many deaths. */
inline constexpr double kKdRecordDeaths = 5;
/** A group of matches tells something about the player from this many matches on. */
inline constexpr std::size_t kEnoughMatches = 30;
/** The match numbers within a session the chart tells apart; later ones count as the last. */
inline constexpr std::size_t kSessionPositions = 10;

/** Whether `match` was won; nothing when it is not known (no result, no place). */
std::optional<bool> match_won(const ArchivedMatch& match, PlayKind kind);

/** The best value of one kind of record and the match (an index into the matches) that set it. */
struct Record {
  std::size_t match = 0;
  double value = 0;
};

/** The best matches; nothing where no match has the number. The earliest match keeps a tie. */
struct Records {
  std::optional<Record> kills;
  /** K/D (kd_of) of the matches with at least kKdRecordDeaths deaths. */
  std::optional<Record> kd;
  std::optional<Record> score;
  std::optional<Record> damage;
  /** Warzone only: the best (lowest) place, and the most kills in a match won. */
  std::optional<Record> placement;
  std::optional<Record> kills_in_win;
};

/** The longest run of something and the run that goes on at the end. */
struct Streak {
  std::size_t longest = 0;
  std::size_t current = 0;
};

/**
 * Wins in a row, of multiplayer matches only (a match without a known result
 * neither adds to nor ends a run), matches in a row with a K/D of 1 or more (one without kills and
 * deaths neither adds nor ends), and local calendar days in a row with at
 * least one match; a run of days is current while its last day is the day of
 * the reference moment or the one before.
 */
struct Streaks {
  Streak wins;
  Streak kd_one_or_more;
  Streak days;
};

/**
 * Matches added up for a comparison: how many, the wins among those with a
 * known result (match_won), and the Tally's K/D and score per minute.
 */
struct FormTally {
  Tally numbers;
  std::size_t with_result = 0;
  std::size_t wins = 0;

  void add(const ArchivedMatch& match, PlayKind kind);
  std::size_t matches() const { return numbers.matches; }
  /** Wins over matches with a known result, 0 to 1; nothing when none is known. */
  std::optional<double> win_rate() const;
};

/** A period (a week, a month) against the one before it. */
struct PeriodComparison {
  FormTally current;
  FormTally previous;
};

/** A bar of a "when you play best" chart: a label and the matches in it. */
struct FormGroup {
  std::string label;
  FormTally tally;
};

/** Everything the insights part shows of one player's matches of one kind. */
struct Insights {
  Records records;
  Streaks streaks;
  /** 24 groups by the local hour of the match's start ("00:00" to "23:00"). */
  std::vector<FormGroup> by_hour;
  /** 7 groups by the local day of the week, Monday first. */
  std::vector<FormGroup> by_weekday;
  /** kSessionPositions groups by the match's number in its session: "1st" to "10th+". */
  std::vector<FormGroup> by_session_match;
};

/**
 * The insights of `matches` (one player's, of `kind`, oldest first), with the
 * current run of days taken at `reference` (epoch seconds; the report takes
 * the start of its newest match). A match whose start is no match time counts
 * in records and runs of matches but in nothing that needs its date.
 */
Insights insights_of(std::span<const ArchivedMatch> matches, PlayKind kind, std::int64_t reference);

/**
 * The local week (from Monday 00:00) and calendar month of `reference`
 * against the week and the month before.
 */
struct Periods {
  PeriodComparison weeks;
  PeriodComparison months;
};

/** The periods of `matches` (one player's, of `kind`, oldest first) at `reference`. */
Periods periods_of(std::span<const ArchivedMatch> matches, PlayKind kind, std::int64_t reference);

/** The groups of a chart that its sentence compares: the best and the worst by K/D. */
struct ClearestDifference {
  std::size_t best = 0;
  std::size_t worst = 0;
};

/**
 * The best and the worst of `groups` by K/D among those whose K/D stands on
 * at least kEnoughMatches matches (Tally::with_kd); nothing unless two groups
 * have that many.
 */
std::optional<ClearestDifference> clearest_difference(std::span<const FormGroup> groups);

}  // namespace velmora::tool
