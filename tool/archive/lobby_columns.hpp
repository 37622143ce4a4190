// File: the columns of a lobby player as both archives select and read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lobby_rows.hpp"

namespace velmora::tool {

/** The columns of a lobby player as read_lobby_player reads them, each after `prefix`. */
inline std::string lobby_player_columns(std::string_view prefix) {
  std::string columns;
  for (const char* column : {"team", "username", "account_id"}) {
    columns += (columns.empty() ? "" : ", ") + std::string(prefix) + column;
  }
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    columns += ", " + std::string(prefix) + number.column;
  }
  return columns;
}

/** The lobby player of the row `query` is on, its columns (lobby_player_columns) from `first` on.
 */
template <typename Query>
LobbyPlayer read_lobby_player(const Query& query, int first) {
  LobbyPlayer player;
  player.team = query.text(first);
  player.username = query.text(first + 1);
  if (!query.is_null(first + 2)) player.account_id = query.text(first + 2);
  int column = first + 3;
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    player.*number.member = query.number(column++);
  }
  return player;
}

/**
 * Every lobby player of `player`'s matches with the columns visit_lobbies
 * reads: title, mode type, match id, then lobby_player_columns. The join walks
 * the matches newest first and each lobby's rows in their order, so the rows
 * of one lobby come together.
 */
inline std::string lobbies_of_player_sql() {
  return "SELECT m.title, m.mode_type, m.match_id, " + lobby_player_columns("p.") +
         " FROM matches AS m JOIN lobby_players AS p ON p.title = m.title"
         " AND p.mode_type = m.mode_type AND p.match_id = m.match_id"
         " WHERE m.player = ?1 ORDER BY m.end_seconds DESC,"
         " m.match_id DESC, m.title, m.mode_type, p.position";
}

/**
 * Steps `query` (lobbies_of_player_sql, bound) to its end and calls `visit`
 * with each match's kind, id and lobby players, in the query's order.
 */
template <typename Query, typename Visit>
void visit_lobbies(Query& query, const Visit& visit) {
  HistoryKind kind;
  std::string match_id;
  std::vector<LobbyPlayer> players;
  while (query.step()) {
    if (!players.empty() && (query.text(0) != kind.title || query.text(1) != kind.mode_type ||
                             query.text(2) != match_id)) {
      visit(kind, match_id, players);
      players.clear();
    }
    if (players.empty()) {
      kind = {query.text(0), query.text(1)};
      match_id = query.text(2);
    }
    players.push_back(read_lobby_player(query, 3));
  }
  if (!players.empty()) visit(kind, match_id, players);
}

}  // namespace velmora::tool
