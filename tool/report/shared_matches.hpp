// File: which matches two players played together, for the "played together" tables.
//
// A match is the same match for two players when its title, mode type and
// match id are the same: a multiplayer and a Warzone match with equal ids are
// two matches. shared_matches finds the pairs of players with a match in
// common and marks, for each of the two, which of their matches the other
// played too; together_and_apart adds the marked matches up in any tally
// (Tally for multiplayer, WarzoneTally for Warzone), so both parts of the page
// pair players the same way.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tool/archive/archived_match.hpp"

namespace velmora::tool {

/** Two players with at least one match in common, and which matches those are. */
struct SharedMatches {
  /** Indices into the histories given to shared_matches, first < second. */
  std::size_t first = 0;
  std::size_t second = 0;
  /** For each match of the first (second) history, in its order: whether the other played it. */
  std::vector<bool> first_shared;
  std::vector<bool> second_shared;
};

/**
 * Every pair of `histories` (each one player's matches) with a match in
 * common (the same title, mode type and match id), ordered by first, then second.
 */
std::vector<SharedMatches> shared_matches(
    std::span<const std::span<const ArchivedMatch>> histories);

/** Two players' matches together and apart, each added up in a `TallyOf`. */
template <typename TallyOf>
struct TogetherAndApart {
  /** Indices into the players given to together_and_apart, first < second. */
  std::size_t first = 0;
  std::size_t second = 0;
  /** Each player's tally of the shared matches and of the others. */
  TallyOf first_together, first_apart, second_together, second_apart;
};

/**
 * The pairs of `players` (anything with `matches`, such as PlayerFigures or
 * WarzoneFigures) who played a match together, as shared_matches finds them,
 * with each one's matches added up in a `TallyOf` (anything with add(match)).
 */
template <typename TallyOf, typename Figures>
std::vector<TogetherAndApart<TallyOf>> together_and_apart(std::span<const Figures> players) {
  std::vector<std::span<const ArchivedMatch>> histories;
  histories.reserve(players.size());
  for (const Figures& player : players) histories.emplace_back(player.matches);
  const auto split = [](std::span<const ArchivedMatch> matches, const std::vector<bool>& shared,
                        TallyOf& together, TallyOf& apart) {
    for (std::size_t i = 0; i < matches.size(); ++i) (shared[i] ? together : apart).add(matches[i]);
  };
  std::vector<TogetherAndApart<TallyOf>> pairs;
  for (const SharedMatches& shared : shared_matches(histories)) {
    TogetherAndApart<TallyOf> pair{shared.first, shared.second, {}, {}, {}, {}};
    split(histories[shared.first], shared.first_shared, pair.first_together, pair.first_apart);
    split(histories[shared.second], shared.second_shared, pair.second_together, pair.second_apart);
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace velmora::tool
