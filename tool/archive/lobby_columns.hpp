// File: the columns of a lobby player as both archives select and read them.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace velmora::tool
