// File: the lobbies of a player's matches as the report reads them.
//
// The archive keeps each match's lobby (every player of it) once, whoever's
// history holds the match. The report sees a lobby from one archived player:
// their own row in it (by account id, else by name), where they placed in
// the lobby by score and by kills, their team's figures against the other
// team's, and who was on their team. A report of thousands of lobbies keeps
// only these few figures per match; the whole scoreboard is kept for the
// matches the page lists (listed_matches). Lobby data is server data: a row
// without a team, a number that is not there, a name with markup are kept as
// they are and handled where they are shown.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lobby_rows.hpp"
#include "tool/archive/match_archive.hpp"

namespace velmora::tool {

/** Which lobby a match has: its title, mode type and match id. */
struct LobbyKey {
  std::string title;
  std::string mode_type;
  std::string match_id;

  auto operator<=>(const LobbyKey&) const = default;
};

/** The key of the lobby of `match`. */
LobbyKey lobby_key(const ArchivedMatch& match);

/** Who the archived player is in a lobby: their account id, when known, and their names. */
struct LobbyIdentity {
  std::optional<std::string> account_id;
  /** Every spelling of the player (the archive's key and aliases). */
  std::vector<std::string> names;
};

/**
 * The row of `players` that is the player `who`: the one with their account
 * id; where no row has it, the first whose name (without "#number", in any
 * letter case) is one of theirs. None when no row is theirs.
 */
std::optional<std::size_t> own_row(std::span<const LobbyPlayer> players, const LobbyIdentity& who);

/** Another player of the archived player's team in one match. */
struct Teammate {
  /** "account:<id>" where the row has an account, else "name:<name in lower case>". */
  std::string key;
  /** The name as the lobby spells it ("" when it has none). */
  std::string name;
};

/** What the report keeps of one match's lobby. */
struct MatchLobby {
  /** The players the lobby lists. */
  std::size_t size = 0;
  /**
   * The archived player's place in the lobby by score and by kills: 1 plus
   * the players with more. None when their row or its number is missing.
   */
  std::optional<std::size_t> score_place;
  std::optional<std::size_t> kills_place;
  /**
   * The sums of kills and score of the player's team (their own row
   * included) and of everyone else with a team; none when their row names no
   * team. A number a row lacks counts as nothing.
   */
  std::optional<double> team_kills, other_kills, team_score, other_score;
  /** The other players of their team, in the lobby's order. */
  std::vector<Teammate> teammates;
  /** The whole lobby in the answer's order, for the matches whose scoreboard is shown; else empty.
   */
  std::vector<LobbyPlayer> players;
  /** The archived player's row in `players`, when kept and found. */
  std::optional<std::size_t> own;
};

/**
 * The figures of the lobby `players` seen by `who` (own_row), with the
 * players themselves kept when `keep_players`.
 */
MatchLobby match_lobby(std::vector<LobbyPlayer> players, const LobbyIdentity& who,
                       bool keep_players);

/** One player's lobbies by match. */
using MatchLobbies = std::map<LobbyKey, MatchLobby>;
/** Each archived player's lobbies under the player's archive key. */
using LobbiesByPlayer = std::map<std::string, MatchLobbies, std::less<>>;

/**
 * The Warzone matches with a scoreboard: a Warzone lobby is 150 players, so
 * fewer than the table of the last matches lists keep a page of ten players
 * at a few megabytes.
 */
inline constexpr std::size_t kWarzoneScoreboards = 10;

/**
 * The matches of one player's `matches` whose scoreboards the page shows:
 * the last kRecentMatches of their multiplayer matches and the last
 * kWarzoneScoreboards of their Warzone matches by start (of the page's
 * tables of the last matches).
 */
std::set<LobbyKey> listed_matches(std::span<const ArchivedMatch> matches);

/**
 * The lobbies of the archived player `player`'s `matches` (as the archive
 * holds them, of every kind), read in one go (MatchArchive::for_each_lobby),
 * seen by the player of the archive's account id and spellings; the whole
 * lobby is kept for the listed_matches only.
 */
MatchLobbies read_match_lobbies(const ArchiveStore& archive, std::string_view player,
                                std::span<const ArchivedMatch> matches);

}  // namespace velmora::tool
