/*
 * Boils each archived lobby down to what one player's report needs: their places, their team's
 * sums against the others, and their teammates. read_match_lobbies drives it. It first settles
 * through listed_matches which scoreboards are kept whole, then walks the archive's lobbies and
 * hands each to match_lobby, which finds the player's row with own_row and takes the rest from
 * that index. The listing and the walk meet in the LobbyKey, so lobby_key and the walk's callback
 * must fill it from the same three values.
 */
#include "tool/report/match_lobbies.hpp"

#include <algorithm>
#include <tuple>

#include "tool/report/page.hpp"
#include "tool/report/warzone_figures.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {
namespace {

// Without a '#', rfind gives npos and substr keeps the whole name; with several, the cut is at the
// last. The view points into the argument's text and must not outlive it.
std::string_view base_name(std::string_view name) { return name.substr(0, name.rfind('#')); }

bool is_one_of(std::string_view name, const std::vector<std::string>& names) {
  // A name such as "#42" has nothing before the '#'. Without this check it would equal a row that
  // has no name.
  if (base_name(name).empty()) return false;
  return std::any_of(names.begin(), names.end(), [&](const std::string& own) {
    return ascii_equal_ignore_case(base_name(name), base_name(own));
  });
}

// 1 plus the players whose `field` is above the own row's; none when the own row has none.
std::optional<std::size_t> place_by(const std::vector<LobbyPlayer>& players, std::size_t own,
                                    std::optional<double> LobbyPlayer::*field) {
  const std::optional<double> mine = players[own].*field;
  if (!mine) return std::nullopt;
  return 1 + static_cast<std::size_t>(
                 std::count_if(players.begin(), players.end(), [&](const LobbyPlayer& player) {
                   // Strictly above, so equal numbers share a place: 4000, 3000, 3000 give 1, 2,
                   // 2. A row without the number counts as not above.
                   return player.*field && *(player.*field) > *mine;
                 }));
}

// The prefixes keep an account id apart from a name with the same characters. Names are lowered
// because own_row ignores case too: "Wren#1100001" without an account gives "name:wren".
std::string teammate_key(const LobbyPlayer& player) {
  if (player.account_id && !player.account_id->empty()) return "account:" + *player.account_id;
  return "name:" + ascii_str_to_lower(base_name(player.username));
}

// The last `count` of `matches` by start as the page orders them.
void add_last(std::vector<const ArchivedMatch*> matches, std::size_t count,
              std::set<LobbyKey>& keys) {
  std::sort(matches.begin(), matches.end(), [](const ArchivedMatch* a, const ArchivedMatch* b) {
    // The match id settles equal starts, so the input's order does not decide which of two such
    // matches is among the last.
    return std::tie(a->start_seconds, a->match_id) < std::tie(b->start_seconds, b->match_id);
  });
  // Both sizes are unsigned: subtracting without the comparison would wrap when there are fewer
  // than `count` matches.
  const std::size_t first = matches.size() > count ? matches.size() - count : 0;
  for (std::size_t i = first; i < matches.size(); ++i) keys.insert(lobby_key(*matches[i]));
}

}  // namespace

LobbyKey lobby_key(const ArchivedMatch& match) {
  return {match.title, match.mode_type, match.match_id};
}

std::optional<std::size_t> own_row(std::span<const LobbyPlayer> players, const LobbyIdentity& who) {
  if (who.account_id && !who.account_id->empty()) {
    // All rows are tried for the account before any name, so an account further down wins over a
    // namesake above it. A known account that no row has falls through to the names.
    for (std::size_t i = 0; i < players.size(); ++i) {
      if (players[i].account_id == who.account_id) return i;
    }
  }
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (is_one_of(players[i].username, who.names)) return i;
  }
  return std::nullopt;
}

MatchLobby match_lobby(std::vector<LobbyPlayer> players, const LobbyIdentity& who,
                       bool keep_players) {
  MatchLobby lobby;
  lobby.size = players.size();
  const std::optional<std::size_t> own = own_row(players, who);
  if (own) {
    lobby.score_place = place_by(players, *own, &LobbyPlayer::score);
    lobby.kills_place = place_by(players, *own, &LobbyPlayer::kills);
    const std::string& team = players[*own].team;
    // Without a team there are no sides to compare: the four sums stay empty, which differs from a
    // sum of 0.
    if (!team.empty()) {
      double team_kills = 0, other_kills = 0, team_score = 0, other_score = 0;
      for (std::size_t i = 0; i < players.size(); ++i) {
        const LobbyPlayer& player = players[i];
        if (player.team.empty()) continue;
        const bool ours = player.team == team;
        (ours ? team_kills : other_kills) += player.kills.value_or(0);
        (ours ? team_score : other_score) += player.score.value_or(0);
        if (ours && i != *own) lobby.teammates.push_back({teammate_key(player), player.username});
      }
      lobby.team_kills = team_kills;
      lobby.other_kills = other_kills;
      lobby.team_score = team_score;
      lobby.other_score = other_score;
    }
  }
  // Moved last, because `team` and the loop above refer into `players`. `own` is an index, so it
  // fits the moved list as well.
  if (keep_players) {
    lobby.players = std::move(players);
    lobby.own = own;
  }
  return lobby;
}

std::set<LobbyKey> listed_matches(std::span<const ArchivedMatch> matches) {
  // Pointers into the caller's span, which spare copying the matches for the sort; they are used
  // within this call.
  std::vector<const ArchivedMatch*> multiplayer, warzone;
  for (const ArchivedMatch& match : matches) {
    if (is_multiplayer(match)) multiplayer.push_back(&match);
    if (is_warzone(match)) warzone.push_back(&match);
  }
  std::set<LobbyKey> keys;
  add_last(std::move(multiplayer), kRecentMatches, keys);
  add_last(std::move(warzone), kWarzoneScoreboards, keys);
  return keys;
}

MatchLobbies read_match_lobbies(const ArchiveStore& archive, std::string_view player,
                                std::span<const ArchivedMatch> matches) {
  LobbyIdentity who{archive.account_id(player), archive.aliases(player)};
  // The archive's key joins the aliases, so the player is found by it whatever the aliases hold.
  who.names.emplace_back(player);
  const std::set<LobbyKey> listed = listed_matches(matches);
  MatchLobbies lobbies;
  archive.for_each_lobby(player, [&](const HistoryKind& kind, const std::string& match_id,
                                     const std::vector<LobbyPlayer>& players) {
    LobbyKey key{kind.title, kind.mode_type, match_id};
    // Looked up before the next line moves the key away. For a key already present, emplace keeps
    // the earlier lobby.
    const bool keep = listed.contains(key);
    lobbies.emplace(std::move(key), match_lobby(players, who, keep));
  });
  return lobbies;
}

}  // namespace velmora::tool
