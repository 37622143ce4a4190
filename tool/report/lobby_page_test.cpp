// The lobbies' parts of the report page, made from made-up lobbies of
// made-up matches and checked against figures worked out here from the
// lobbies' rows.
#include "tool/report/lobby_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/made_up_lobbies.hpp"
#include "tests/support/made_up_matches.hpp"
#include "tests/support/made_up_report_lobbies.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/page.hpp"
#include "tool/report/page_parts.hpp"

namespace velmora::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::kLastStart;
using velmora::testing::made_up_lobby;
using velmora::testing::occurrences;

constexpr const char* kKestrel = "Kestrel#4820175";

// Each match's made-up lobby, seeded by its place in `matches`.
std::vector<std::vector<LobbyPlayer>> made_up_lobbies(const std::vector<ArchivedMatch>& matches) {
  std::vector<std::vector<LobbyPlayer>> lobbies;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    lobbies.push_back(made_up_lobby(matches[i], static_cast<std::uint32_t>(i)));
  }
  return lobbies;
}

// The reports of `matches` with their made-up lobbies, or with `lobbies` (one per match).
std::vector<PlayerReport> reports_with(const std::vector<ArchivedMatch>& matches,
                                       const std::vector<std::vector<LobbyPlayer>>& lobbies) {
  LobbiesByPlayer read = velmora::testing::made_up_report_lobbies(matches);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    MatchLobby& lobby = read[matches[i].player][lobby_key(matches[i])];
    lobby = match_lobby(lobbies[i], {std::nullopt, {matches[i].player}}, !lobby.players.empty());
  }
  std::vector<PlayerReport> players = reports_by_player(matches);
  for (PlayerReport& player : players) player.lobbies = std::move(read[player.figures.player]);
  return players;
}

// The part of `page` from `from` to the next `to` after it.
std::string part_of(const std::string& page, const std::string& from, const std::string& to) {
  const std::size_t start = page.find(from);
  if (start == std::string::npos) return {};
  return page.substr(start, page.find(to, start) - start);
}

// The names of a scoreboard's rows, as the page writes them, in its order.
std::vector<std::string> board_names(const std::string& board) {
  std::vector<std::string> names;
  const std::regex name("<td class=\"wrap\">(?:<strong>)?([^<]*)");
  for (auto it = std::sregex_iterator(board.begin(), board.end(), name);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// `players` escaped as the page writes them, the own team (or squad) first, each by `field`.
std::vector<std::string> expected_names(std::vector<LobbyPlayer> players,
                                        std::optional<double> LobbyPlayer::*field) {
  std::stable_sort(players.begin(), players.end(), [&](const LobbyPlayer& a, const LobbyPlayer& b) {
    return (a.*field).value_or(-1) > (b.*field).value_or(-1);
  });
  std::vector<std::string> names;
  for (const LobbyPlayer& player : players) names.push_back(escape_html(player.username).text());
  return names;
}

TEST(LobbyPage, TheLastMatchesLinkToTheirScoreboardsByTeamWithTheOwnRowMarked) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches(kKestrel, 60, kLastStart, 1);
  const std::vector<std::vector<LobbyPlayer>> lobbies = made_up_lobbies(matches);
  const std::string page = report_page(reports_with(matches, lobbies), kLastStart + 3600);
  // One scoreboard per match of the table of the last matches, in the view of all only.
  EXPECT_EQ(occurrences(page, "<details class=\"lobby\" id=\"all-player-0-lobby-"), kRecentMatches);
  EXPECT_EQ(occurrences(page, "<details class=\"lobby\""), kRecentMatches);
  // The newest match's row links to it in each view.
  EXPECT_EQ(occurrences(page, "<a href=\"#all-player-0-lobby-0\">"), std::size(kTimeRanges));
  const auto newest = std::max_element(matches.begin(), matches.end(),
                                       [](const ArchivedMatch& a, const ArchivedMatch& b) {
                                         return a.start_seconds < b.start_seconds;
                                       });
  const std::vector<LobbyPlayer>& lobby =
      lobbies[static_cast<std::size_t>(newest - matches.begin())];
  const std::string board =
      part_of(page, "<details class=\"lobby\" id=\"all-player-0-lobby-0\"", "</details>");
  ASSERT_FALSE(board.empty());
  std::vector<LobbyPlayer> allies, axis;
  for (const LobbyPlayer& player : lobby)
    (player.team == "allies" ? allies : axis).push_back(player);
  std::vector<std::string> expected = expected_names(allies, &LobbyPlayer::score);
  for (const std::string& name : expected_names(axis, &LobbyPlayer::score))
    expected.push_back(name);
  EXPECT_EQ(board_names(board), expected);
  EXPECT_EQ(occurrences(board, "<tr class=\"own\">"), 1u);
  EXPECT_THAT(part_of(board, "<tr class=\"own\">", "</tr>"),
              HasSubstr("<strong>" + std::string(kKestrel) + "</strong>"));
  double team_kills = 0;
  for (const LobbyPlayer& player : allies) team_kills += *player.kills;
  EXPECT_THAT(board, HasSubstr("allies (yours)<br>" + count_text(team_kills) + " kills"));
  // The friend with markup in the name stays text wherever the lobbies show them.
  EXPECT_THAT(page, Not(HasSubstr("<b>Gull</b>")));
  EXPECT_THAT(page, HasSubstr("&lt;b&gt;Gull&lt;/b&gt; &amp; &quot;Tern&quot;"));
}

TEST(LobbyPage, SquadMatesAndThePlaceInTheLobbyAreWorkedOutFromTheLobbies) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches(kKestrel, 80, kLastStart, 3);
  const std::vector<std::vector<LobbyPlayer>> lobbies = made_up_lobbies(matches);
  const std::string page = report_page(reports_with(matches, lobbies), kLastStart + 3600);
  const std::string all = part_of(page, "data-range=\"all\"", "data-range=\"last-90-days\"");
  // The mate with the most matches together, and Kestrel's place by score, from the rows here.
  std::map<std::string, std::size_t> together;
  double score_places = 0;
  for (const std::vector<LobbyPlayer>& lobby : lobbies) {
    const auto own = std::find_if(lobby.begin(), lobby.end(),
                                  [](const LobbyPlayer& p) { return p.username == kKestrel; });
    ASSERT_NE(own, lobby.end());
    score_places += 1.0 + static_cast<double>(std::count_if(
                              lobby.begin(), lobby.end(),
                              [&](const LobbyPlayer& p) { return *p.score > *own->score; }));
    for (const LobbyPlayer& player : lobby) {
      if (player.team == own->team && player.username != kKestrel) ++together[player.username];
    }
  }
  const auto most =
      std::max_element(together.begin(), together.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::string squads = part_of(all, "<div class=\"panel scroll squads\">", "</table>");
  EXPECT_THAT(squads, HasSubstr("<tbody><tr><td>" + escape_html(most->first).text() +
                                "</td><td class=\"num\">" + whole_count(most->second) + "</td>"));
  const std::string places = part_of(all, "<div class=\"panel scroll lobby-places\">", "</table>");
  EXPECT_THAT(
      places,
      HasSubstr("<tr><td>All</td><td class=\"num\">" + whole_count(matches.size()) +
                "</td><td class=\"num\">" +
                fixed_number(score_places / static_cast<double>(matches.size()), 1) + "</td>"));
  // Each range's rows are in every view, so the ranges side by side show the trend.
  EXPECT_EQ(occurrences(page, "<tr><td>7 days</td>"), 2 * std::size(kTimeRanges));
}

TEST(LobbyPage, AWarzoneLobbyOf150IsListedBySquadInTheOrderOfTheirPlaces) {
  std::vector<ArchivedMatch> matches = testing::made_up_warzone_rows(kKestrel, 5, kLastStart, 2);
  std::vector<std::vector<LobbyPlayer>> lobbies = made_up_lobbies(matches);
  const std::size_t newest = matches.size() - 1;
  ASSERT_EQ(lobbies[newest].size(), 150u);
  const std::string page = report_page(reports_with(matches, lobbies), kLastStart + 3600);
  const std::string board = part_of(page, "id=\"all-warzone-player-0-lobby-0\"", "</details>");
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board_names(board).size(), 150u);
  EXPECT_EQ(occurrences(board, "<tr class=\"own\">"), 1u);
  // The squads by place: the first is the 1st, its rows by kills.
  std::vector<LobbyPlayer> first;
  for (const LobbyPlayer& player : lobbies[newest]) {
    if (player.placement == 1.0) first.push_back(player);
  }
  ASSERT_FALSE(first.empty());
  const std::string first_squad = part_of(board, "<tbody>", "</tbody>");
  EXPECT_THAT(first_squad, HasSubstr("<td rowspan=\"" + std::to_string(first.size()) +
                                     "\" class=\"team\">1st</td>"));
  const std::vector<std::string> names = board_names(board);
  const std::vector<std::string> expected = expected_names(first, &LobbyPlayer::kills);
  EXPECT_EQ(std::vector<std::string>(names.begin(),
                                     names.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  EXPECT_THAT(page, HasSubstr("<h4>Squad mates</h4>"));
  EXPECT_THAT(page, Not(HasSubstr("lobby-teams")));
}

TEST(LobbyPage, OddLobbiesStillMakeAPageOfTextAndDashes) {
  std::vector<ArchivedMatch> matches = testing::made_up_matches(kKestrel, 3, kLastStart, 5);
  std::vector<std::vector<LobbyPlayer>> lobbies = made_up_lobbies(matches);
  // The newest lobby: no teams at all, numbers that are no numbers or below zero, markup.
  const std::size_t newest = matches.size() - 1;
  for (LobbyPlayer& player : lobbies[newest]) {
    player.team.clear();
    player.kills = std::numeric_limits<double>::quiet_NaN();
    player.score = -50;
    player.deaths = std::numeric_limits<double>::infinity();
  }
  lobbies[newest][0].username = "</td></tr></table><script>alert(1)</script>";
  const std::string page = report_page(reports_with(matches, lobbies), kLastStart + 3600);
  EXPECT_EQ(occurrences(page, "<script"), 4u);
  const std::string board = part_of(page, "id=\"all-player-0-lobby-0\"", "</details>");
  ASSERT_FALSE(board.empty());
  EXPECT_THAT(board, HasSubstr("No team"));
  EXPECT_THAT(board, Not(HasSubstr("nan")));
  EXPECT_THAT(board, Not(HasSubstr("inf")));
  EXPECT_THAT(board, HasSubstr("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;"));
  EXPECT_EQ(board_names(board).size(), lobbies[newest].size());
}

TEST(LobbyPage, APageWithoutLobbiesHasNoPartOfThem) {
  const std::vector<ArchivedMatch> matches = testing::made_up_matches(kKestrel, 20, kLastStart, 1);
  const std::string page = report_page(reports_by_player(matches), kLastStart + 3600);
  EXPECT_THAT(page, Not(HasSubstr("Against the lobby")));
  EXPECT_THAT(page, Not(HasSubstr("Squad mates")));
  EXPECT_THAT(page, Not(HasSubstr("-lobby-")));
}

}  // namespace
}  // namespace velmora::tool
