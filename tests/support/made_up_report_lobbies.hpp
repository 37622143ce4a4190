// File: made-up lobbies of made-up matches as the report reads them.
//
// Header only, for the tests and benchmarks that link the tool: the support
// library itself does not (see made_up_lobbies.hpp for the lobbies).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/made_up_lobbies.hpp"
#include "tool/report/match_lobbies.hpp"

namespace velmora::testing {

/**
 * A made_up_lobby for every one of `matches` (seeded by its place in
 * `matches`), under each match's player, seen by that player (by name) with
 * the whole lobby kept for the listed_matches, as read_match_lobbies reads
 * lobbies from an archive.
 */
inline tool::LobbiesByPlayer made_up_report_lobbies(
    const std::vector<tool::ArchivedMatch>& matches) {
  std::map<std::string, std::vector<tool::ArchivedMatch>> by_player;
  for (const tool::ArchivedMatch& match : matches) by_player[match.player].push_back(match);
  std::map<std::string, std::set<tool::LobbyKey>> listed;
  for (const auto& [player, own] : by_player) listed[player] = tool::listed_matches(own);
  tool::LobbiesByPlayer lobbies;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const tool::ArchivedMatch& match = matches[i];
    tool::LobbyKey key = tool::lobby_key(match);
    const bool keep = listed[match.player].contains(key);
    lobbies[match.player].emplace(
        std::move(key), tool::match_lobby(made_up_lobby(match, static_cast<std::uint32_t>(i)),
                                          {std::nullopt, {match.player}}, keep));
  }
  return lobbies;
}

}  // namespace velmora::testing
