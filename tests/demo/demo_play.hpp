// File: the made-up play behind the demo's sample data.
//
// The sample's match history holds one player's 20 latest matches. Behind it
// the demo server serves eight weeks of made-up play that reads like a real
// player's: evening sessions of 3 to 8 matches on a few days a week, modes,
// maps and loadouts that vary and change over the weeks, good and bad nights,
// a first match of the night played worse (a warm-up), and a K/D and win rate
// that climb. A friend (a second made-up player) joins
// some of the sessions and plays some of their own: a match they played
// together has the same id, times, mode, map and result in both histories,
// and each player's own numbers.
//
// Everything comes from fixed seeds and the sample's times, never from the
// clock, so every run serves the same matches.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::demo {

/** The most matches one page of match history holds. */
inline constexpr std::size_t kHistoryPage = 20;

/** Days of made-up play before the day of the sample's oldest match. */
inline constexpr int kMadeUpDays = 56;

/** The histories the demo serves beside the sample's answers. */
struct DemoPlay {
  /** The sample player's matches, newest first: the sample's, then the made-up ones. */
  boost::json::array player_matches;
  /** The friend's matches, newest first. */
  boost::json::array friend_matches;
  /**
   * "A week ago", epoch milliseconds: midnight (UTC) six days before the day
   * of the sample's newest match. Both histories have matches on either side.
   */
  std::int64_t last_week_ms = 0;
};

/**
 * The play behind `sample` (the sample history's matches, newest first, each
 * with its times, mode, map, result and player) for a friend called
 * `friend_name`, such as "Wren#3305172" (the part before the "#" is the
 * username in the friend's matches). Throws std::invalid_argument when
 * `sample` holds no match or one without the members above.
 */
DemoPlay made_up_play(const boost::json::array& sample, const std::string& friend_name);

/** How many Warzone matches the demo player played before the sample. */
inline constexpr std::size_t kWarzoneMatches = 120;

/**
 * The demo player's made-up Warzone matches (made_up_warzone_matches, newest
 * first): kWarzoneMatches of `username`, the newest ending an hour before the
 * oldest match of `sample` begins, as the player played Warzone the days
 * before. Throws std::invalid_argument when `sample` holds no match.
 */
boost::json::array warzone_matches(const boost::json::array& sample, const std::string& username);

/**
 * A page of `matches` (newest first) as the dated match history answers it:
 * the newest kHistoryPage matches that ended after `start_ms` and before
 * `end_ms` (a bound of 0 is none) and before `played_before_ms`.
 */
boost::json::array history_page(const boost::json::array& matches, std::int64_t start_ms,
                                std::int64_t end_ms, std::int64_t played_before_ms);

/**
 * The friend's statistics answer, made from the sample player's `stats`: the
 * friend's name, and lifetime and weekly numbers of their own (fewer matches,
 * a lower K/D, other favourite modes and weapons), ratios worked out again.
 */
boost::json::value friend_stats(const boost::json::value& stats, const std::string& friend_name);

}  // namespace velmora::demo
