/*
 * Adds up a player's places, lobby sizes and team totals over many lobbies, and divides them only
 * when a mean is asked for. lobby_standing looks up each match by its lobby key and hands the
 * lobbies it finds to add, which raises a count next to the sums it touches. A mean whose count is
 * still zero comes out as none instead of a division by zero.
 */
#include "tool/report/lobby_figures.hpp"

namespace velmora::tool {
namespace {

std::optional<double> per(double sum, std::size_t count) {
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

}  // namespace

void LobbyStanding::add(const MatchLobby& lobby) {
  ++with_lobby;
  if (lobby.score_place) {
    score_places += static_cast<double>(*lobby.score_place);
    ++score_placed;
  }
  if (lobby.kills_place) {
    kills_places += static_cast<double>(*lobby.kills_place);
    ++kills_placed;
  }
  // The player's row counts as found once it gave a place or team kills; otherwise the lobby's
  // size stays out of mean_players.
  if (lobby.score_place || lobby.kills_place || lobby.team_kills) {
    ++found;
    players += static_cast<double>(lobby.size);
  }
  // All four or none, so that the one count with_teams divides all four sums.
  if (lobby.team_kills && lobby.other_kills && lobby.team_score && lobby.other_score) {
    ++with_teams;
    team_kills += *lobby.team_kills;
    other_kills += *lobby.other_kills;
    team_score += *lobby.team_score;
    other_score += *lobby.other_score;
  }
}

std::optional<double> LobbyStanding::mean_score_place() const {
  return per(score_places, score_placed);
}
std::optional<double> LobbyStanding::mean_kills_place() const {
  return per(kills_places, kills_placed);
}
std::optional<double> LobbyStanding::mean_players() const { return per(players, found); }
std::optional<double> LobbyStanding::team_kills_per_match() const {
  return per(team_kills, with_teams);
}
std::optional<double> LobbyStanding::other_kills_per_match() const {
  return per(other_kills, with_teams);
}
std::optional<double> LobbyStanding::team_score_per_match() const {
  return per(team_score, with_teams);
}
std::optional<double> LobbyStanding::other_score_per_match() const {
  return per(other_score, with_teams);
}

LobbyStanding lobby_standing(std::span<const ArchivedMatch> matches, const MatchLobbies& lobbies) {
  LobbyStanding standing;
  for (const ArchivedMatch& match : matches) {
    const auto found = lobbies.find(lobby_key(match));
    if (found != lobbies.end()) standing.add(found->second);
  }
  return standing;
}

}  // namespace velmora::tool
