// File: a match's lobby, every player of it, as the archive keeps it.
//
// The API's whole-match answer (fullMatch) lists every player of one match,
// each in the shape of a match of a history: the match's "matchID", the
// player's "player" object (team, username, account "uno") and the player's
// "playerStats". The archive keeps a lobby once per match (title, mode type
// and match id), whoever's history holds the match, as rows of players; what
// the answer says is server data and is checked here before it is kept: a
// lobby of another match, one larger than any match has, a player listed
// twice, numbers that are no numbers.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::tool {

/** The most players a lobby may list: a Warzone lobby holds up to 150. */
inline constexpr std::size_t kMaxLobbyPlayers = 200;
/** The most bytes of JSON a lobby answer may have: 150 players of real size take about 1 MiB. */
inline constexpr std::size_t kMaxLobbyBytes = std::size_t{4} << 20;

/** One player of a lobby. A number the answer left out, or that is no finite number, is empty. */
struct LobbyPlayer {
  /** The team as the answer names it ("allies", "axis", "team_12"); empty when it names none. */
  std::string team;
  /** The name as the answer spells it; empty when it has none. */
  std::string username;
  /** The account ("player"."uno"), when the answer has one. */
  std::optional<std::string> account_id;
  /** Warzone: the team's place at the end, 1 for the winners. */
  std::optional<double> placement;
  std::optional<double> score;
  std::optional<double> kills;
  std::optional<double> deaths;
  std::optional<double> assists;
  std::optional<double> damage_done;
  /** Seconds. */
  std::optional<double> time_played;

  bool operator==(const LobbyPlayer&) const = default;
};

/** A lobby as kept: its players in the answer's order, each once, and the whole answer. */
struct Lobby {
  std::vector<LobbyPlayer> players;
  /** The answer as JSON text. */
  std::string answer_json;
};

/** A number column of the lobby players' table and its key in "playerStats". */
struct LobbyNumberColumn {
  const char* column;
  const char* key;
  std::optional<double> LobbyPlayer::*member;
};

/** The number columns of the lobby players' table, in the table's order. */
inline constexpr LobbyNumberColumn kLobbyNumberColumns[] = {
    {"placement", "teamPlacement", &LobbyPlayer::placement},
    {"score", "score", &LobbyPlayer::score},
    {"kills", "kills", &LobbyPlayer::kills},
    {"deaths", "deaths", &LobbyPlayer::deaths},
    {"assists", "assists", &LobbyPlayer::assists},
    {"damage_done", "damageDone", &LobbyPlayer::damage_done},
    {"time_played", "timePlayed", &LobbyPlayer::time_played},
};

/**
 * The lobby of a whole-match answer asked for match `match_id`, or why the
 * answer gives none (a text for "lobby of match 42: ..."): an error record
 * (its message), no players, more than kMaxLobbyPlayers players, more than
 * kMaxLobbyBytes of JSON, a player of another match. A player entry that is
 * no object is passed over; a player listed twice (the same account, or the
 * same name and team where there is no account) is kept once.
 */
std::variant<Lobby, std::string> lobby_of_answer(const boost::json::value& answer,
                                                 std::string_view match_id);

}  // namespace velmora::tool
