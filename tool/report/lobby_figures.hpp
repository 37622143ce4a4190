// File: what the report works out from the lobbies of a player's matches.
//
// Two sets of figures, each over the matches of one time range and of one
// kind (multiplayer or Warzone, never both): the squad mates, the players
// most often on the player's team, each with the matches together and the
// player's figures with and without them; and the player's standing in the
// lobby: their mean place by score and by kills (1 = best) and, where the
// lobby names teams, their team's kills and score against the others'.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/match_lobbies.hpp"

namespace velmora::tool {

/** Squad mates a player section lists. */
inline constexpr std::size_t kSquadRows = 10;

/** A squad mate and the player's matches with and without them, each added up in a `TallyOf`. */
template <typename TallyOf>
struct SquadMate {
  /** The name the latest match together spells ("" when the lobby has none). */
  std::string name;
  std::size_t together = 0;
  TallyOf with, without;
};

/**
 * The players on the team of the player of `matches` (one kind, oldest
 * first) in the most matches with a kept lobby in `lobbies`, at most
 * `limit`: most matches together first, ties by name. A mate is one account
 * where the lobby names it, else one name in any letter case. `with` adds up
 * the matches together, `without` every other match of `matches`.
 */
template <typename TallyOf>
std::vector<SquadMate<TallyOf>> squad_mates(std::span<const ArchivedMatch> matches,
                                            const MatchLobbies& lobbies, std::size_t limit) {
  struct Seen {
    std::string name;
    std::vector<std::size_t> matches;
  };
  std::map<std::string, Seen> by_key;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const auto found = lobbies.find(lobby_key(matches[i]));
    if (found == lobbies.end()) continue;
    for (const Teammate& mate : found->second.teammates) {
      Seen& seen = by_key[mate.key];
      // A mate listed twice in one lobby counts once.
      if (!seen.matches.empty() && seen.matches.back() == i) continue;
      seen.matches.push_back(i);
      seen.name = mate.name;
    }
  }
  std::vector<const Seen*> most;
  for (const auto& [key, seen] : by_key) most.push_back(&seen);
  const auto order = [](const Seen* a, const Seen* b) {
    return a->matches.size() != b->matches.size() ? a->matches.size() > b->matches.size()
                                                  : a->name < b->name;
  };
  const std::size_t shown = std::min(limit, most.size());
  std::partial_sort(most.begin(), most.begin() + static_cast<std::ptrdiff_t>(shown), most.end(),
                    order);
  std::vector<SquadMate<TallyOf>> mates;
  for (std::size_t m = 0; m < shown; ++m) {
    SquadMate<TallyOf> mate{most[m]->name, most[m]->matches.size(), {}, {}};
    std::size_t next = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      const bool together = next < most[m]->matches.size() && most[m]->matches[next] == i;
      next += together;
      (together ? mate.with : mate.without).add(matches[i]);
    }
    mates.push_back(std::move(mate));
  }
  return mates;
}

/** A player's standing in the lobbies of a set of matches. */
struct LobbyStanding {
  /** Matches with a kept lobby, and those in which the player's row was found. */
  std::size_t with_lobby = 0;
  std::size_t found = 0;
  /** The sums of the places by score and by kills, and the matches each counts. */
  double score_places = 0, kills_places = 0;
  std::size_t score_placed = 0, kills_placed = 0;
  /** The sum of the lobbies' sizes where the player was found. */
  double players = 0;
  /** Team against the others: the matches with teams, and the sums of their kills and scores. */
  std::size_t with_teams = 0;
  double team_kills = 0, other_kills = 0, team_score = 0, other_score = 0;

  void add(const MatchLobby& lobby);
  std::optional<double> mean_score_place() const;
  std::optional<double> mean_kills_place() const;
  std::optional<double> mean_players() const;
  /** Per match with teams. */
  std::optional<double> team_kills_per_match() const;
  std::optional<double> other_kills_per_match() const;
  std::optional<double> team_score_per_match() const;
  std::optional<double> other_score_per_match() const;
};

/** The standing of the player of `matches` in the lobbies of those of them with one. */
LobbyStanding lobby_standing(std::span<const ArchivedMatch> matches, const MatchLobbies& lobbies);

}  // namespace velmora::tool
