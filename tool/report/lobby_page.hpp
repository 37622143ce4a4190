// File: the parts of a player's section that the lobbies of their matches make.
//
// Each for one kind of match (the multiplayer section and the Warzone
// section write their own, from their own matches only):
// - "Against the lobby": the player's mean place in the lobby by score and
//   by kills (1 = best) in each time range, so that the ranges side by side
//   show the trend, and for multiplayer their team's kills and score against
//   the other team's;
// - "Squad mates": the players most often on their team, with the player's
//   win rate and K/D with and without them;
// - the scoreboards of the last matches, in the view of all matches only,
//   each a closed <details> with an id that the result (or place) of its row
//   in the tables of the last matches of every view links to: the page
//   stays one file that sends no request, and each scoreboard is in it once.
// Every name and team from a lobby is escaped; a row without a team is
// listed under "No team"; a number a row lacks is shown as "–".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "tool/archive/archived_match.hpp"
#include "tool/report/html.hpp"
#include "tool/report/match_lobbies.hpp"
#include "tool/report/page.hpp"

namespace velmora::tool {

/** The lobbies of one player and every match of theirs of one kind, sorted by start. */
struct PlayerLobbies {
  const MatchLobbies& lobbies;
  std::span<const ArchivedMatch> all;
};

/** Whether any of `matches` has a kept lobby in `lobbies`. */
bool has_lobbies(std::span<const ArchivedMatch> matches, const MatchLobbies& lobbies);

/**
 * The ids of the scoreboards of the last kRecentMatches of `player.all` that
 * have a kept scoreboard: "<anchor>-lobby-<n>", n counting from the newest
 * match (0), where `anchor` is the player's section in the view of all
 * matches (section_anchor).
 */
std::map<LobbyKey, std::string> scoreboard_ids(const PlayerLobbies& player, const Html& anchor);

/**
 * The cell text `text` linked to the scoreboard of `match` when `ids` has
 * one, else as it is.
 */
Html scoreboard_link(const std::map<LobbyKey, std::string>& ids, const ArchivedMatch& match,
                     const Html& text);

/**
 * "Against the lobby" and "Squad mates" of `player` for the `matches` of the
 * shown range (one kind, oldest first); `warzone` picks the Warzone figures
 * (no teams against each other; wins are 1st places). Nothing without any
 * lobby in the player's matches.
 */
Html lobby_parts(const PlayerLobbies& player, std::span<const ArchivedMatch> matches,
                 std::int64_t newest_start, bool warzone);

/**
 * The scoreboards `ids` names, newest match first: multiplayer lobbies by
 * team (the player's team first), Warzone lobbies by squad in the order of
 * their places; the player's own row has class "own".
 */
Html scoreboards(const PlayerLobbies& player, const std::map<LobbyKey, std::string>& ids,
                 bool warzone);

}  // namespace velmora::tool
