/*
 * Invents the other players of an archived match and writes a lobby as the API would answer it.
 * made_up_lobby seats the own player's team, fills the remaining places with strangers and rotates
 * the rows; lobby_answer then turns them into JSON without any chance involved. All draws come
 * from one Dice made from the seed, so their order is part of the result: an added or moved draw
 * changes the rows that follow.
 */
#include "tests/support/made_up_lobbies.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <iterator>

#include "tests/support/dice.hpp"

namespace velmora::testing {
namespace {

constexpr std::uint32_t kDiceOffset = 4242;
constexpr std::size_t kMultiplayerLobby = 12;
constexpr std::size_t kWarzoneLobby = 150;
constexpr std::size_t kSquad = 4;

// The number n must be unique within a lobby, since name and account are made from it. Callers
// count from 0 for the other teams and from 1000 for strangers on the own team, ranges that cannot
// meet in a lobby of 150.
tool::LobbyPlayer stranger(const tool::ArchivedMatch& match, std::size_t n, Dice& dice) {
  tool::LobbyPlayer player;
  player.username = "Stranger" + std::to_string(n) + "-" + match.match_id;
  player.account_id = "s" + std::to_string(n) + "-" + match.match_id;
  player.kills = dice.whole(0, 30);
  player.deaths = dice.whole(1, 25);
  player.assists = dice.whole(0, 10);
  player.score = dice.whole(200, 5000);
  player.damage_done = dice.whole(0, 4000);
  player.time_played = 600;
  return player;
}

// No account id is set, so lobby_answer writes this row without "uno".
tool::LobbyPlayer own_row(const tool::ArchivedMatch& match) {
  tool::LobbyPlayer player;
  player.username = match.player;
  player.kills = match.kills;
  player.deaths = match.deaths;
  player.assists = match.assists;
  player.score = match.score;
  player.damage_done = match.damage_done;
  player.time_played = match.time_played;
  return player;
}

// The friend rows of a team of `size` besides the own player: drawn without repeats.
std::vector<tool::LobbyPlayer> friends(const tool::ArchivedMatch& match, std::size_t size,
                                       Dice& dice) {
  std::vector<std::size_t> roster(std::size(kLobbyFriends));
  for (std::size_t i = 0; i < roster.size(); ++i) roster[i] = i;
  std::vector<tool::LobbyPlayer> rows;
  // One seat is left for the own player, so a squad of 4 gets at most 3 rows here. The team stays
  // smaller when the roster runs out.
  for (std::size_t n = 0; n + 1 < size && !roster.empty(); ++n) {
    // A seat of the team is a stranger now and then.
    if (dice.unit() < 0.3) {
      rows.push_back(stranger(match, 1000 + n, dice));
      continue;
    }
    const std::size_t at =
        static_cast<std::size_t>(dice.below(static_cast<std::int64_t>(roster.size())));
    const LobbyFriend& chosen = kLobbyFriends[roster[at]];
    roster.erase(roster.begin() + static_cast<std::ptrdiff_t>(at));
    // Only the numbers of this stranger survive; name and account are replaced. An empty account
    // in the table means the friend has none.
    tool::LobbyPlayer row = stranger(match, 2000 + n, dice);
    row.username = chosen.name;
    row.account_id = *chosen.account ? std::optional<std::string>(chosen.account) : std::nullopt;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<tool::LobbyPlayer> made_up_lobby(const tool::ArchivedMatch& match, std::uint32_t seed) {
  Dice dice = Dice::congruential(seed, kDiceOffset);
  const bool warzone = match.mode_type != "mp";
  const std::size_t size = warzone ? kWarzoneLobby : kMultiplayerLobby;
  const std::size_t team_size = warzone ? kSquad : kMultiplayerLobby / 2;
  std::vector<tool::LobbyPlayer> team = friends(match, team_size, dice);
  // The seed picks the own player's seat, limited to the end of the team because friends() may
  // return fewer rows than asked for, and inserting past the end is undefined.
  team.insert(team.begin() + static_cast<std::ptrdiff_t>(
                                 seed % team_size <= team.size() ? seed % team_size : team.size()),
              own_row(match));
  // Whole squads only: 150 / 4 gives 37. A placement that is missing or outside 1 to 37 puts the
  // own squad in last place.
  const std::size_t squads = size / kSquad;
  const std::size_t own_place =
      match.placement && *match.placement >= 1 && *match.placement <= static_cast<double>(squads)
          ? static_cast<std::size_t>(*match.placement)
          : squads;
  std::vector<tool::LobbyPlayer> lobby;
  for (tool::LobbyPlayer& row : team) {
    row.team = warzone ? "team_" + std::to_string(own_place) : "allies";
    if (warzone) row.placement = static_cast<double>(own_place);
    lobby.push_back(std::move(row));
  }
  for (std::size_t n = 0; lobby.size() < size; ++n) {
    tool::LobbyPlayer row = stranger(match, n, dice);
    if (warzone) {
      // The squads of the others, leaving out the own squad's place.
      std::size_t place = 1 + n / kSquad;
      // With the own squad in place 3, strangers 0 to 7 fill places 1 and 2, and stranger 8 moves
      // on to place 4. The shift can lead to team_38, whose placement is held at 37.
      if (place >= own_place) ++place;
      row.team = "team_" + std::to_string(place);
      row.placement = static_cast<double>(std::min(place, squads));
    } else {
      row.team = "axis";
    }
    lobby.push_back(std::move(row));
  }
  // The own player's row is somewhere in the answer, not always first.
  std::rotate(lobby.begin(), lobby.begin() + static_cast<std::ptrdiff_t>(seed % lobby.size()),
              lobby.end());
  return lobby;
}

boost::json::value lobby_answer(const std::string& match_id,
                                const std::vector<tool::LobbyPlayer>& players) {
  boost::json::array all;
  for (const tool::LobbyPlayer& player : players) {
    boost::json::object about{{"team", player.team}, {"username", player.username}};
    if (player.account_id) about["uno"] = *player.account_id;
    boost::json::object stats;
    for (const tool::LobbyNumberColumn& number : tool::kLobbyNumberColumns) {
      // A number without a value leaves its key out, so that a reader can tell "not known" from 0.
      if (player.*number.member) stats[number.key] = *(player.*number.member);
    }
    all.push_back(boost::json::object{
        {"matchID", match_id}, {"player", std::move(about)}, {"playerStats", std::move(stats)}});
  }
  return boost::json::object{{"status", "success"},
                             {"data", boost::json::object{{"allPlayers", std::move(all)}}}};
}

}  // namespace velmora::testing
