/*
 * Writes what the report page shows of a player's lobbies: the standing by time range, the squad
 * mates, and a folded scoreboard for each recent match with a lobby. lobby_parts writes the first
 * two and scoreboards the last. scoreboard_ids has to run before the boards and their links,
 * because scoreboard_link and scoreboards both look matches up in its map; that way a link is
 * written only for a match that has an id. The boards share teams_of, rows_by_team and board_row,
 * and differ in how they order and label the teams.
 */
#include "tool/report/lobby_page.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "tool/report/lobby_figures.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/page_parts.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {
namespace {

// The heading of a part: a multiplayer section's parts are <h3>, a Warzone section's <h4>.
Html heading(bool warzone, std::string_view text) {
  return warzone ? "<h4>" + escape_html(text) + "</h4>" : "<h3>" + escape_html(text) + "</h3>";
}

std::string name_or_none(const std::string& name) { return name.empty() ? "(no name)" : name; }

// The place in the lobby in each time range: the ranges side by side are the trend.
Html standing_tables(const PlayerLobbies& player, std::int64_t newest_start, bool warzone) {
  // Both tables are filled in one pass, so that a range's standing is worked out once.
  std::vector<std::vector<Cell>> places, teams;
  for (const TimeRange& range : kTimeRanges) {
    // The ranges are cut from all the player's matches and counted back from `newest_start`,
    // whatever matches the squad table is given.
    const LobbyStanding standing =
        lobby_standing(matches_in_range(player.all, range, newest_start), player.lobbies);
    // "Lobbies" counts every kept lobby, while the means divide by fewer when the player has no
    // place in some: with 3 lobbies and places 1 and 4 in two of them, the row shows 3 and a mean
    // of 2.5.
    places.push_back({range.label, whole_count(standing.with_lobby),
                      fixed_number(standing.mean_score_place(), 1),
                      fixed_number(standing.mean_kills_place(), 1),
                      fixed_number(standing.mean_players(), 0)});
    teams.push_back({range.label, whole_count(standing.with_teams),
                     fixed_number(standing.team_kills_per_match(), 1),
                     fixed_number(standing.other_kills_per_match(), 1),
                     count_text(standing.team_score_per_match()),
                     count_text(standing.other_score_per_match())});
  }
  Html out = heading(warzone, "Against the lobby") +
             "<p class=\"note\">The mean place in the lobby by score and by kills (1 is the "
             "best of the lobby) in each time range, from the matches whose lobby is "
             "archived.</p><div class=\"panel scroll lobby-places\">" +
             table({"Range", "Lobbies", "Place by score", "Place by kills", "Players"}, places, 1) +
             "</div>";
  // A Warzone part ends here and the team rows go unused: the table below sets one team against a
  // single other.
  if (warzone) return out;
  return out +
         "<p class=\"note\">The team's kills and score per match against the other team's.</p>"
         "<div class=\"panel scroll lobby-teams\">" +
         table({"Range", "Matches", "Team kills", "Their kills", "Team score", "Their score"},
               teams, 1) +
         "</div>";
}

// One row per mate for either kind of tally. The win rate comes from TallyOf itself, while
// `numbers` gives the Tally inside it that holds the K/D.
template <typename TallyOf>
std::vector<std::vector<Cell>> squad_rows(std::span<const ArchivedMatch> matches,
                                          const MatchLobbies& lobbies,
                                          const Tally& (*numbers)(const TallyOf&)) {
  std::vector<std::vector<Cell>> rows;
  for (const SquadMate<TallyOf>& mate : squad_mates<TallyOf>(matches, lobbies, kSquadRows)) {
    rows.push_back({name_or_none(mate.name), whole_count(mate.together),
                    percentage(mate.with.win_rate()), percentage(mate.without.win_rate()),
                    fixed_number(numbers(mate.with).kd(), 2),
                    fixed_number(numbers(mate.without).kd(), 2)});
  }
  return rows;
}

// Hands the tally back unchanged, so that multiplayer fits the same template as Warzone. Both
// functions return references into their argument, which has to outlive the use.
const Tally& tally_numbers(const Tally& tally) { return tally; }
const Tally& warzone_numbers(const WarzoneTally& tally) { return tally.numbers; }

// `warzone` has to agree with the kind of `matches`, as it picks the tally they are added up in as
// well as the heading and the wording.
Html squad_table(std::span<const ArchivedMatch> matches, const MatchLobbies& lobbies,
                 bool warzone) {
  const std::vector<std::vector<Cell>> rows =
      warzone ? squad_rows<WarzoneTally>(matches, lobbies, warzone_numbers)
              : squad_rows<Tally>(matches, lobbies, tally_numbers);
  Html out = heading(warzone, "Squad mates");
  // Empty rows mean that no lobby of `matches` gave a teammate, which can happen even when other
  // matches of the player have lobbies.
  if (rows.empty()) {
    return out +
           "<p class=\"note\" data-field=\"squads-none\">No lobby of these matches names "
           "a player of the same team.</p>";
  }
  return out + "<p class=\"note\">The players on the same team most often, with the win rate " +
         (warzone ? Html("(1st places) ") : Html()) +
         "and K/D together and apart.</p><div class=\"panel scroll squads\">" +
         table({"Mate", "Together", "Win rate together", "Win rate apart", "K/D together",
                "K/D apart"},
               rows, 1, "players") +
         "</div>";
}

// A scoreboard's row of `player`; the archived player's own row is marked.
Html board_row(const LobbyPlayer& player, bool own, const Html& first_cell,
               std::optional<double> LobbyPlayer::*last) {
  // The name is escaped here, once; `first_cell` is already HTML and goes in as it is. It is empty
  // for rows that an earlier row's spanning cell covers. `last` names the member for the last
  // column: the score in multiplayer, the damage in Warzone.
  const Html name = escape_html(name_or_none(player.username));
  return (own ? Html("<tr class=\"own\">") : Html("<tr>")) + first_cell + "<td class=\"wrap\">" +
         (own ? "<strong>" + name + "</strong>" : name) + "</td><td class=\"num\">" +
         escape_html(count_text(player.kills)) + "</td><td class=\"num\">" +
         escape_html(count_text(player.deaths)) + "</td><td class=\"num\">" +
         escape_html(count_text(player.*last)) + "</td></tr>";
}

// The rows of `lobby` by team: `order` gives the teams in the order shown.
std::vector<std::vector<std::size_t>> rows_by_team(const std::vector<LobbyPlayer>& players,
                                                   const std::vector<std::string>& order) {
  std::vector<std::vector<std::size_t>> rows(order.size());
  for (std::size_t i = 0; i < players.size(); ++i) {
    // `order` has to hold every team in `players`, "" included, as teams_of makes it; for a team
    // not in it, the index would be one past the end of `rows`.
    const auto team = std::find(order.begin(), order.end(), players[i].team);
    rows[static_cast<std::size_t>(team - order.begin())].push_back(i);
  }
  return rows;
}

// The teams of the lobby in the order they first appear, the one of row `first` first
// and "" (no team) last.
std::vector<std::string> teams_of(const std::vector<LobbyPlayer>& players,
                                  std::optional<std::size_t> first) {
  // For rows of teams b, a, "", b and `first` at row 1 the result is a, b, "".
  std::vector<std::string> teams;
  if (first) teams.push_back(players[*first].team);
  bool without = false;
  for (const LobbyPlayer& player : players) {
    if (player.team.empty()) {
      without = true;
    } else if (std::find(teams.begin(), teams.end(), player.team) == teams.end()) {
      teams.push_back(player.team);
    }
  }
  // When the row `first` has no team itself, "" already stands at the front, and this check keeps
  // it from being listed twice.
  if (without && std::find(teams.begin(), teams.end(), "") == teams.end()) teams.push_back("");
  return teams;
}

// Multiplayer: a part of the table per team, each by score, the player's team first.
Html multiplayer_board(const MatchLobby& lobby) {
  // Without a row of the player (`own` is none) the teams stay in the order they appear, and none
  // is marked as theirs.
  const std::vector<std::string> teams = teams_of(lobby.players, lobby.own);
  std::vector<std::vector<std::size_t>> rows = rows_by_team(lobby.players, teams);
  Html out =
      "<table class=\"scoreboard\"><thead><tr><th>Team</th><th>Player</th><th class=\"num\">"
      "Kills</th><th class=\"num\">Deaths</th><th class=\"num\">Score</th></tr></thead>";
  for (std::size_t t = 0; t < teams.size(); ++t) {
    // Ties keep the answer's order (the rows are indexes, in that order).
    std::sort(rows[t].begin(), rows[t].end(), [&](std::size_t a, std::size_t b) {
      // A missing score sorts as -1, below a real score of 0.
      const double first = lobby.players[a].score.value_or(-1);
      const double second = lobby.players[b].score.value_or(-1);
      return first != second ? first > second : a < b;
    });
    // Summed from the rows shown; a player without a kill count adds nothing.
    double kills = 0;
    for (const std::size_t row : rows[t]) kills += lobby.players[row].kills.value_or(0);
    // teams_of put the player's team first, so index 0 is theirs, but only when their row is
    // known.
    const bool ours = lobby.own && t == 0;
    const std::string label = teams[t].empty() ? "No team" : teams[t];
    out += "<tbody>";
    for (std::size_t r = 0; r < rows[t].size(); ++r) {
      // The team cell is written with the first row and spans the rest, so later rows must not add
      // a cell of their own. A team is listed only because some row names it, so there is a first
      // row to carry it.
      const Html first = r == 0 ? "<td rowspan=\"" + escape_html(std::to_string(rows[t].size())) +
                                      "\" class=\"team\">" + escape_html(label) +
                                      (ours ? Html(" (yours)") : Html()) + "<br>" +
                                      escape_html(count_text(kills)) + " kills</td>"
                                : Html();
      // An empty `own` equals no index, so no row is marked when the player was not found.
      out +=
          board_row(lobby.players[rows[t][r]], lobby.own == rows[t][r], first, &LobbyPlayer::score);
    }
    out += "</tbody>";
  }
  return out + "</table>";
}

// The best place a squad's rows name; none when none does.
std::optional<double> squad_place(const std::vector<LobbyPlayer>& players,
                                  const std::vector<std::size_t>& rows) {
  std::optional<double> best;
  // The lowest number wins and rows without a place are passed over: none, 4 and 3 give 3.
  for (const std::size_t row : rows) {
    const std::optional<double> place = players[row].placement;
    if (place && (!best || *place < *best)) best = place;
  }
  return best;
}

// Warzone: the squads in the order of their places (unknown last), each by kills.
Html warzone_board(const MatchLobby& lobby) {
  // No row is put first here: the squads are ordered by place, and the player's own squad stands
  // out only by its marked row.
  const std::vector<std::string> teams = teams_of(lobby.players, std::nullopt);
  std::vector<std::vector<std::size_t>> rows = rows_by_team(lobby.players, teams);
  // Sorting a list of indexes leaves `teams`, `rows` and `places` untouched, so that one index t
  // means the same squad in all three.
  std::vector<std::size_t> order(teams.size());
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
  std::vector<std::optional<double>> places;
  for (const std::vector<std::size_t>& squad : rows)
    places.push_back(squad_place(lobby.players, squad));
  // Known places come before unknown ones, then the smaller place, then the order of appearance.
  // Places none, 3 and 1 give the order 2, 1, 0. The last step matters because std::sort does not
  // keep the order of equal elements.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (places[a].has_value() != places[b].has_value()) return places[a].has_value();
    if (places[a] && *places[a] != *places[b]) return *places[a] < *places[b];
    return a < b;
  });
  Html out =
      "<table class=\"scoreboard\"><thead><tr><th>Place</th><th>Player</th><th class=\"num\">"
      "Kills</th><th class=\"num\">Deaths</th><th class=\"num\">Damage</th></tr></thead>";
  for (const std::size_t t : order) {
    std::sort(rows[t].begin(), rows[t].end(), [&](std::size_t a, std::size_t b) {
      // As with the multiplayer score, an unknown kill count sorts below 0 kills.
      const double first = lobby.players[a].kills.value_or(-1);
      const double second = lobby.players[b].kills.value_or(-1);
      return first != second ? first > second : a < b;
    });
    // placement_text takes a match, so a blank one carries the squad's place; the label then reads
    // like the place in the board's summary.
    ArchivedMatch placed;
    placed.placement = places[t];
    // Players without a squad are not one squad, so their group gets no place as its label, even
    // when some of their rows name one. Such a place still decides where the group is sorted.
    const std::string place = teams[t].empty() ? "No squad" : placement_text(placed);
    out += "<tbody>";
    for (std::size_t r = 0; r < rows[t].size(); ++r) {
      const Html first = r == 0 ? "<td rowspan=\"" + escape_html(std::to_string(rows[t].size())) +
                                      "\" class=\"team\">" + escape_html(place) + "</td>"
                                : Html();
      out += board_row(lobby.players[rows[t][r]], lobby.own == rows[t][r], first,
                       &LobbyPlayer::damage_done);
    }
    out += "</tbody>";
  }
  return out + "</table>";
}

// What a scoreboard's summary says of its match.
Html board_summary(const ArchivedMatch& match, const MatchLobby& lobby, bool warzone) {
  // A multiplayer match without a result shows a dash, so the summary has no gap between its
  // commas.
  const std::string outcome =
      warzone ? placement_text(match) : (match.result.empty() ? "\u2013" : match.result);
  // Reads as mode, map (multiplayer only), outcome, time and size. The plain text is escaped in
  // two pieces around time_html, whose result is HTML already.
  return escape_html(group_name(match.mode) + (warzone ? "" : " on " + group_name(match.map)) +
                     ", " + outcome + ", ") +
         time_html(match.start_seconds) + escape_html(": " + whole_count(lobby.size) + " players");
}

}  // namespace

// True as soon as one of `matches` has a lobby; an empty map is answered without building any key.
bool has_lobbies(std::span<const ArchivedMatch> matches, const MatchLobbies& lobbies) {
  if (lobbies.empty()) return false;
  return std::any_of(matches.begin(), matches.end(), [&](const ArchivedMatch& match) {
    return lobbies.contains(lobby_key(match));
  });
}

// Gives an id to those of the newest kRecentMatches matches whose lobby has players to show.
// `anchor` starts every id, so sections with different anchors do not clash.
std::map<LobbyKey, std::string> scoreboard_ids(const PlayerLobbies& player, const Html& anchor) {
  std::map<LobbyKey, std::string> ids;
  const std::size_t listed = std::min(player.all.size(), kRecentMatches);
  for (std::size_t n = 0; n < listed; ++n) {
    // Counts back from the end of `all`: of 5 matches, n = 0 is index 4. As `listed` is at most
    // the size, the index cannot drop below 0.
    const ArchivedMatch& match = player.all[player.all.size() - 1 - n];
    const auto lobby = player.lobbies.find(lobby_key(match));
    if (lobby == player.lobbies.end() || lobby->second.players.empty()) continue;
    // n is the place in the list of matches, not a count of boards, so a match that is skipped
    // leaves a gap: "-lobby-0" may be followed by "-lobby-2".
    ids.emplace(lobby->first, anchor.text() + "-lobby-" + std::to_string(n));
  }
  return ids;
}

Html scoreboard_link(const std::map<LobbyKey, std::string>& ids, const ArchivedMatch& match,
                     const Html& text) {
  // Without a board to point to, the text is returned as it came, so callers can pass every match
  // through here.
  if (ids.empty()) return text;
  const auto id = ids.find(lobby_key(match));
  if (id == ids.end()) return text;
  return "<a href=\"#" + escape_html(id->second) + "\">" + text + "</a>";
}

Html lobby_parts(const PlayerLobbies& player, std::span<const ArchivedMatch> matches,
                 std::int64_t newest_start, bool warzone) {
  // Asks about all the player's matches, not just `matches`: the standing covers every range, and
  // the squad table has a note for when `matches` gives no mates.
  if (!has_lobbies(player.all, player.lobbies)) return {};
  return standing_tables(player, newest_start, warzone) +
         squad_table(matches, player.lobbies, warzone);
}

Html scoreboards(const PlayerLobbies& player, const std::map<LobbyKey, std::string>& ids,
                 bool warzone) {
  // No ids means no boards, so the heading and its note are left out too.
  if (ids.empty()) return {};
  Html out = heading(warzone, "Lobbies of the last matches") +
             "<p class=\"note\">Every player of the match; the result (or place) of a match in "
             "the table above opens its lobby.</p>";
  // Walks the same matches in the same order as scoreboard_ids, newest first, so the boards follow
  // the order of their numbers.
  for (std::size_t n = 0; n < std::min(player.all.size(), kRecentMatches); ++n) {
    const ArchivedMatch& match = player.all[player.all.size() - 1 - n];
    const auto id = ids.find(lobby_key(match));
    if (id == ids.end()) continue;
    // The keys of `ids` were taken from the player's own lobbies, so at() finds them as long as
    // `ids` was made for this same player.
    const MatchLobby& lobby = player.lobbies.at(id->first);
    // This id is the target of the link that scoreboard_link writes from the same map entry, so
    // the two have to stay alike.
    out += "<details class=\"lobby\" id=\"" + escape_html(id->second) + "\"><summary>" +
           board_summary(match, lobby, warzone) + "</summary><div class=\"panel scroll\">" +
           (warzone ? warzone_board(lobby) : multiplayer_board(lobby)) + "</div></details>";
  }
  return out;
}

}  // namespace velmora::tool
