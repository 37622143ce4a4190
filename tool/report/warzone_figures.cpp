/*
 * Turns archived matches into Warzone numbers. Placements and team counts arrive as optional
 * doubles, are checked into whole numbers first, and only then feed the texts and tallies.
 * warzone_figures filters and sorts one player's matches, then adds each to two tallies, the total
 * and that of its mode. The tallies keep counters only; the rates are divided out of them on
 * request, so they can be asked for at any point.
 */
#include "tool/report/warzone_figures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace velmora::tool {
namespace {

// Nothing, not 0, for an empty whole: "no place known" must stay apart from "never won".
std::optional<double> share(std::size_t part, std::size_t whole) {
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

bool is_multiplayer(const ArchivedMatch& match) { return match.mode_type == "mp"; }

bool is_warzone(const ArchivedMatch& match) {
  return match.mode_type == "wz" || match.mode_type == "wz2";
}

std::optional<std::int64_t> placement_of(const ArchivedMatch& match) {
  if (!match.placement) return std::nullopt;
  const double place = *match.placement;
  // 2^63 is the first double beyond int64; NaN fails every comparison.
  if (!(place >= 1 && place < 0x1p63) || std::floor(place) != place) return std::nullopt;
  // The range check has to come first, since casting a double outside the range of int64 is
  // undefined behaviour.
  return static_cast<std::int64_t>(place);
}

std::optional<std::int64_t> team_count_of(const ArchivedMatch& match) {
  if (!match.team_count) return std::nullopt;
  const double teams = *match.team_count;
  // NaN fails every comparison; kMostTeams keeps the cast far from the ends of int64.
  const double fewest = static_cast<double>(placement_of(match).value_or(1));
  // A place of 16 rules out 15 teams; without a place the lower bound is 1, so 50 teams still
  // pass.
  if (!(teams >= fewest && teams <= static_cast<double>(kMostTeams)) ||
      std::floor(teams) != teams) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(teams);
}

std::string placement_text(const ArchivedMatch& match) {
  const std::optional<std::int64_t> place = placement_of(match);
  if (!place) return "\u2013";
  const std::optional<std::int64_t> teams = team_count_of(match);
  const std::string of_teams = teams ? " of " + std::to_string(*teams) : "";
  // The last two digits are looked at before the last one, so 111 leaves 11 and becomes "111th",
  // while 22 becomes "22nd".
  const std::int64_t tens = *place % 100;
  const std::int64_t ones = *place % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(*place) + suffix + of_teams;
}

void WarzoneTally::add(const ArchivedMatch& match) {
  ++matches;
  numbers.add(match);
  const std::optional<std::int64_t> place = placement_of(match);
  // A match without a usable place already counts in matches and numbers, but stays out of placed,
  // the divisor of the rates.
  if (!place) return;
  ++placed;
  // Each comparison adds 0 or 1, and the counters nest: a 1st place raises all three, a 7th only
  // top10.
  wins += *place == 1;
  top5 += *place <= 5;
  top10 += *place <= 10;
  // The bands adjoin from 1 to the largest int64, so a valid place raises exactly one and the
  // bands add up to placed.
  for (std::size_t i = 0; i < kPlacementBands.size(); ++i) {
    if (*place >= kPlacementBands[i].first && *place <= kPlacementBands[i].last) ++bands[i];
  }
}

std::optional<double> WarzoneTally::win_rate() const { return share(wins, placed); }
std::optional<double> WarzoneTally::top5_rate() const { return share(top5, placed); }
std::optional<double> WarzoneTally::top10_rate() const { return share(top10, placed); }

std::vector<WarzonePlayedTogether> warzone_played_together(
    std::span<const WarzoneFigures> players) {
  return together_and_apart<WarzoneTally>(players);
}

WarzoneFigures warzone_figures(std::string player, std::span<const ArchivedMatch> matches) {
  WarzoneFigures figures;
  figures.player = std::move(player);
  for (const ArchivedMatch& match : matches) {
    if (is_warzone(match)) figures.matches.push_back(match);
  }
  std::sort(figures.matches.begin(), figures.matches.end(),
            [](const ArchivedMatch& a, const ArchivedMatch& b) {
              return std::tie(a.start_seconds, a.match_id) < std::tie(b.start_seconds, b.match_id);
            });
  std::map<std::string, WarzoneTally> modes;
  for (const ArchivedMatch& match : figures.matches) {
    figures.total.add(match);
    modes[group_name(match.mode)].add(match);
  }
  for (auto& [name, tally] : modes) figures.modes.push_back({name, tally});
  std::sort(figures.modes.begin(), figures.modes.end(),
            [](const WarzoneModeFigures& a, const WarzoneModeFigures& b) {
              // Names are unique as keys of the map, so the tie-break leaves no two modes in an
              // open order.
              return a.tally.matches != b.tally.matches ? a.tally.matches > b.tally.matches
                                                        : a.name < b.name;
            });
  return figures;
}

}  // namespace velmora::tool
