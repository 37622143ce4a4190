/*
 * Turns a flat list of archived matches into the figures of each player. figures_by_player splits
 * the list by player and passes each share to player_figures, which sorts it by start before
 * points_of and sessions_of walk it, since both depend on that order. The groups, the sessions and
 * the total add their matches through Tally::add, which keeps sums and counters and leaves the
 * division to the moment a figure is read. The K/D of a match, of the rolling window and of a
 * tally all end in kd_of, so zero deaths are treated alike in the three.
 */
#include "tool/report/match_figures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "velmora/internal/replacements.hpp"

namespace velmora::tool {
namespace {

// The field comes as a member pointer, so modes and maps share one function. A match with an empty
// field is still counted, under "Unknown".
std::vector<GroupFigures> group_by(const std::vector<ArchivedMatch>& matches,
                                   std::string ArchivedMatch::*field) {
  // Identifiers that share a display name ("mp_donetsk", "mp_don") count as one.
  std::map<std::string, Tally> tallies;
  for (const ArchivedMatch& match : matches) tallies[group_name(match.*field)].add(match);
  std::vector<GroupFigures> groups;
  groups.reserve(tallies.size());
  for (auto& [name, tally] : tallies) groups.push_back({name, tally});
  // Names are unique as map keys, so the tie on the name makes the order total; std::sort alone
  // promises nothing about the order of equal elements.
  std::sort(groups.begin(), groups.end(), [](const GroupFigures& a, const GroupFigures& b) {
    return a.tally.matches != b.tally.matches ? a.tally.matches > b.tally.matches : a.name < b.name;
  });
  return groups;
}

// A match is added to the tally of each of its weapons, so the groups together may count more
// matches than were played. A match with no weapons is in no group.
std::vector<GroupFigures> group_by_weapon(const std::vector<ArchivedMatch>& matches) {
  std::map<std::string, Tally> tallies;
  for (const ArchivedMatch& match : matches) {
    // A weapon taken in two loadouts of one match counts once for it.
    std::set<std::string> names;
    // The set holds display names, not identifiers, so two identifiers with one name also count
    // once.
    for (const std::string& weapon : match.weapons) names.insert(group_name(weapon));
    for (const std::string& name : names) tallies[name].add(match);
  }
  std::vector<GroupFigures> groups;
  groups.reserve(tallies.size());
  for (auto& [name, tally] : tallies) groups.push_back({name, tally});
  std::sort(groups.begin(), groups.end(), [](const GroupFigures& a, const GroupFigures& b) {
    return a.tally.matches != b.tally.matches ? a.tally.matches > b.tally.matches : a.name < b.name;
  });
  return groups;
}

// Expects the matches oldest first. Each match gets a point, even one without a K/D, so a point
// and its match share an index.
std::vector<MatchPoint> points_of(const std::vector<ArchivedMatch>& matches) {
  std::vector<MatchPoint> points;
  points.reserve(matches.size());
  // The kills and deaths of the last kRollingWindow matches with both, as a ring.
  std::vector<std::pair<double, double>> window;
  // The slot of the oldest entry once the window is full. It stays 0 while the window fills,
  // because the first entry pushed is the oldest.
  std::size_t next = 0;
  double kills = 0, deaths = 0;
  for (const ArchivedMatch& match : matches) {
    MatchPoint point;
    point.start_seconds = match.start_seconds;
    point.kd = match_kd(match);
    point.score_per_minute = match.score_per_minute;
    point.accuracy = match.accuracy;
    // Without kills there is nothing to divide by, so the point gets no value rather than zero.
    if (match.headshots && match.kills && *match.kills > 0) {
      point.headshots_per_kill = *match.headshots / *match.kills;
    }
    point.damage_done = match.damage_done;
    // A K/D exists exactly when kills and deaths are both known, which makes the dereferences
    // below valid. Other matches neither enter the window nor push anything out.
    if (point.kd) {
      const std::pair<double, double> numbers{*match.kills, *match.deaths};
      if (window.size() < kRollingWindow) {
        window.push_back(numbers);
      } else {
        // The oldest numbers must leave the sums before their slot is overwritten. The 21st entry
        // replaces slot 0 and moves next to 1; the 40th replaces slot 19 and wraps next to 0.
        kills -= window[next].first;
        deaths -= window[next].second;
        window[next] = numbers;
        next = (next + 1) % kRollingWindow;
      }
      kills += numbers.first;
      deaths += numbers.second;
      // A huge or infinite number leaves a running sum infinite or NaN for
      // good (inf - inf); summing the window afresh ends that once it has left.
      if (!std::isfinite(kills) || !std::isfinite(deaths)) {
        kills = deaths = 0;
        for (const auto& [k, d] : window) {
          kills += k;
          deaths += d;
        }
      }
      // Only a full window is "the last kRollingWindow"; a shorter one at the
      // start would stand for one lucky or unlucky match.
      if (window.size() == kRollingWindow) point.rolling_kd = kd_of(kills, deaths);
    }
    points.push_back(point);
  }
  return points;
}

// Compares each match with the newest session alone, which is enough because the matches come
// sorted by start.
std::vector<Session> sessions_of(const std::vector<ArchivedMatch>& matches) {
  std::vector<Session> sessions;
  for (const ArchivedMatch& match : matches) {
    const std::int64_t end = session_end_of(match);
    if (sessions.empty() || starts_session(sessions.back().end_seconds, match)) {
      // The tally starts empty; the add below counts the opening match like the later ones.
      sessions.push_back({match.start_seconds, end, {}});
    }
    Session& session = sessions.back();
    // An earlier match may end last: if the session ends at 1000 and the next match runs from 500
    // to 700, the end stays at 1000.
    session.end_seconds = std::max(session.end_seconds, end);
    session.tally.add(match);
  }
  std::reverse(sessions.begin(), sessions.end());
  return sessions;
}

}  // namespace

std::int64_t session_end_of(const ArchivedMatch& match) {
  // A match without a known end counts as ending when it started.
  return std::max(match.end_seconds, match.start_seconds);
}

// The first comparison guards the unsigned difference: a match starting before the session's end
// would wrap to a huge gap and wrongly open a session. A gap of 3599 gives false, 3600 true.
bool starts_session(std::int64_t session_end, const ArchivedMatch& match) {
  return match.start_seconds > session_end && seconds_between(session_end, match.start_seconds) >=
                                                  static_cast<std::uint64_t>(kSessionGapSeconds);
}

double kd_of(double kills, double deaths) { return deaths > 0 ? kills / deaths : kills; }

std::optional<double> match_kd(const ArchivedMatch& match) {
  if (!match.kills || !match.deaths) return std::nullopt;
  return kd_of(*match.kills, *match.deaths);
}

void Tally::add(const ArchivedMatch& match) {
  ++matches;
  // An empty result means unknown. Any other text than "win", such as "draw", counts as known and
  // not won.
  if (!match.result.empty()) {
    ++with_result;
    if (match.result == "win") ++wins;
  }
  if (match.kills && match.deaths) {
    kills += *match.kills;
    deaths += *match.deaths;
    ++with_kd;
    has_kd = true;
  }
  // The recorded time played takes precedence, even when it is zero; the span from start to end
  // stands in only when none is recorded and the end is later.
  const std::optional<double> seconds = match.time_played ? match.time_played
                                        : match.end_seconds > match.start_seconds
                                            ? std::optional(static_cast<double>(seconds_between(
                                                  match.start_seconds, match.end_seconds)))
                                            : std::nullopt;
  // Score and minutes grow together, so long matches weigh more: 1200 points in 600 s add 10
  // minutes, which alone gives 120 per minute.
  if (match.score && seconds && *seconds > 0) {
    score += *match.score;
    minutes += *seconds / 60;
  }
  if (match.damage_done) {
    damage += *match.damage_done;
    ++with_damage;
  }
  if (match.accuracy) {
    accuracy_sum += *match.accuracy;
    ++with_accuracy;
  }
  // These kills are summed apart from the K/D's, which leave out matches with unknown deaths.
  if (match.headshots && match.kills) {
    headshots += *match.headshots;
    headshot_kills += *match.kills;
  }
  if (is_match_time(match.start_seconds)) {
    // For the first such match value_or yields its own start; afterwards the later one wins, so
    // the order of adding does not matter.
    last_start = std::max(last_start.value_or(match.start_seconds), match.start_seconds);
  }
}

namespace {
// Written as a negated comparison so that a NaN denominator gives nothing too, as zero does.
std::optional<double> ratio(double part, double whole) {
  if (!(whole > 0)) return std::nullopt;
  return part / whole;
}
}  // namespace

std::optional<double> Tally::kills_per_match() const {
  return ratio(kills, static_cast<double>(with_kd));
}
std::optional<double> Tally::deaths_per_match() const {
  return ratio(deaths, static_cast<double>(with_kd));
}
std::optional<double> Tally::score_per_minute() const { return ratio(score, minutes); }
std::optional<double> Tally::damage_per_match() const {
  return ratio(damage, static_cast<double>(with_damage));
}
std::optional<double> Tally::accuracy() const {
  return ratio(accuracy_sum, static_cast<double>(with_accuracy));
}
std::optional<double> Tally::headshots_per_kill() const { return ratio(headshots, headshot_kills); }

std::optional<double> Tally::win_rate() const {
  if (with_result == 0) return std::nullopt;
  // Both counts are converted first, since integer division would turn any rate below 1 into 0.
  return static_cast<double>(wins) / static_cast<double>(with_result);
}

// Uses kd_of rather than ratio, so a tally with kills and no deaths still has a value. Matches of
// 10/5 and 4/8 give 14/13, not the mean of 2 and 0.5.
std::optional<double> Tally::kd() const {
  if (!has_kd) return std::nullopt;
  return kd_of(kills, deaths);
}

std::string group_name(const std::string& identifier) {
  if (identifier.empty()) return "Unknown";
  return std::string(display_name_or_text(identifier));
}

PlayerFigures player_figures(std::string player, std::vector<ArchivedMatch> matches) {
  // The match id settles equal starts, so the result does not hinge on the order of the input.
  std::sort(matches.begin(), matches.end(), [](const ArchivedMatch& a, const ArchivedMatch& b) {
    return std::tie(a.start_seconds, a.match_id) < std::tie(b.start_seconds, b.match_id);
  });
  PlayerFigures figures;
  figures.player = std::move(player);
  figures.points = points_of(matches);
  figures.sessions = sessions_of(matches);
  figures.modes = group_by(matches, &ArchivedMatch::mode);
  figures.maps = group_by(matches, &ArchivedMatch::map);
  figures.weapons = group_by_weapon(matches);
  for (const ArchivedMatch& match : matches) figures.total.add(match);
  // Moved last, because the steps above still read the matches.
  figures.matches = std::move(matches);
  return figures;
}

std::vector<PlayerFigures> figures_by_player(std::span<const ArchivedMatch> matches) {
  std::map<std::string, std::vector<ArchivedMatch>> by_player;
  for (const ArchivedMatch& match : matches) by_player[match.player].push_back(match);

  std::vector<PlayerFigures> players;
  players.reserve(by_player.size());
  // The map key is const and gets copied, while the player's matches are moved out; by_player is
  // not read again.
  for (auto& [player, own] : by_player) players.push_back(player_figures(player, std::move(own)));
  std::sort(players.begin(), players.end(), [](const PlayerFigures& a, const PlayerFigures& b) {
    return a.matches.size() != b.matches.size() ? a.matches.size() > b.matches.size()
                                                : a.player < b.player;
  });
  return players;
}

std::vector<PlayedTogether> played_together(std::span<const PlayerFigures> players) {
  return together_and_apart<Tally>(players);
}

// From -5 to 5, the earlier moment converts to 2^64 - 5 and the subtraction wraps round to 10. A
// later moment before the earlier one would give a huge number, so callers compare the two first.
std::uint64_t seconds_between(std::int64_t earlier, std::int64_t later) {
  // Unsigned arithmetic wraps instead of overflowing, and the true difference
  // of two int64 fits in 64 unsigned bits.
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

// For 10 points thinned to 4, k * 9 / 3 gives 0, 3, 6, 9. The formula runs only when count exceeds
// max_points, so its step is above 1 and no index repeats. A max_points of 1 has its own branch
// because the divisor would be zero, and 0 yields an empty list.
std::vector<std::size_t> thinned_indices(std::size_t count, std::size_t max_points) {
  std::vector<std::size_t> indices;
  if (count <= max_points) {
    for (std::size_t i = 0; i < count; ++i) indices.push_back(i);
  } else if (max_points == 1) {
    indices.push_back(count - 1);
  } else if (max_points > 1) {
    indices.reserve(max_points);
    // Spread evenly over [0, count - 1] in integers, so both ends are exact.
    for (std::size_t k = 0; k < max_points; ++k) {
      indices.push_back(k * (count - 1) / (max_points - 1));
    }
  }
  return indices;
}

}  // namespace velmora::tool
