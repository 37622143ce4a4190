/*
 * Checks the match figures from single values up to whole players. Most tests build rows with the
 * match helper, run them through figures_by_player or player_figures, and compare the result with
 * numbers worked out by hand. The cases lean on the edges: unknown kills or results, windows not
 * yet full, gaps one second short of a new session, infinite counts and moments at the limits of
 * int64. The pair tests rely on the helper deriving the match id from the start, so equal starts
 * mean a shared match.
 */
#include "tool/report/match_figures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;

// The other fields keep their defaults, so a test sets by hand just what it is about. The end is
// 600 s after the start, which limits how late a start may be without overflowing.
ArchivedMatch match(std::string player, std::int64_t start, std::optional<double> kills,
                    std::optional<double> deaths, std::string result = "win") {
  ArchivedMatch m;
  m.player = std::move(player);
  m.match_id = std::to_string(start);
  m.start_seconds = start;
  m.end_seconds = start + 600;
  m.mode = "war";
  m.map = "mp_crash";
  m.result = std::move(result);
  m.kills = kills;
  m.deaths = deaths;
  return m;
}

TEST(MatchKd, IsKillsOverDeathsOnly) {
  struct Case {
    std::optional<double> kills, deaths, api_ratio, expected;
  };
  const std::vector<Case> cases = {
      {10, 5, 9.0, 2.0},          // the API's own ratio plays no part
      {7, 0, std::nullopt, 7.0},  // no deaths: the kills
      {0, 4, std::nullopt, 0.0},  //
      {std::nullopt, 4, 1.5, std::nullopt},
      {3, std::nullopt, 1.5, std::nullopt},
  };
  for (const Case& c : cases) {
    ArchivedMatch m = match("p", 0, c.kills, c.deaths);
    // The API's ratio is set even where kills or deaths are missing, to show that it does not fill
    // the gap.
    m.api_kd_ratio = c.api_ratio;
    // Exact comparison is fine here, as the expected quotients are whole numbers that a double
    // holds exactly.
    EXPECT_EQ(match_kd(m), c.expected);
  }
}

TEST(Tally, CountsWinsOverKnownResultsAndKdOverKnownNumbers) {
  Tally tally;
  tally.add(match("p", 0, 10, 5, "win"));
  tally.add(match("p", 1, 2, 8, "loss"));
  tally.add(match("p", 2, std::nullopt, 3, "draw"));  // no K/D: left out of kills and deaths
  tally.add(match("p", 3, 4, 0, ""));                 // no result: left out of the win rate
  EXPECT_EQ(tally.matches, 4u);
  EXPECT_EQ(tally.with_result, 3u);
  EXPECT_DOUBLE_EQ(*tally.win_rate(), 1.0 / 3);
  // Kills are 10 + 2 + 4 and deaths 5 + 8 + 0. The draw's 3 deaths are left out because its kills
  // are unknown.
  EXPECT_DOUBLE_EQ(*tally.kd(), 16.0 / 13);
}

TEST(Tally, IsEmptyWithoutResultsOrNumbers) {
  Tally tally;
  EXPECT_EQ(tally.win_rate(), std::nullopt);
  EXPECT_EQ(tally.kd(), std::nullopt);
  // Known numbers with an empty result: the K/D appears while the win rate stays absent, so the
  // two do not depend on each other.
  tally.add(match("p", 0, 3, 0, ""));
  EXPECT_EQ(tally.win_rate(), std::nullopt);
  EXPECT_DOUBLE_EQ(*tally.kd(), 3.0);  // zero deaths in all count as one
}

TEST(FiguresByPlayer, RollingKdIsTheLastTwentyMatchesAsOneSetFromTheTwentiethOn) {
  std::vector<ArchivedMatch> matches;
  // Match i (from 1) has i kills and (i % 3) + 1 deaths; match 5 has no K/D
  // and is passed over by the window.
  for (int i = 1; i <= 25; ++i) matches.push_back(match("p", i * 100000, i, i % 3 + 1));
  // Index 4 is match 5. Without its kills, the window fills one match later, at match 21 instead
  // of 20.
  matches[4].kills.reset();
  // The rows are copied into the figures, so the lambda below can still read the originals.
  const PlayerFigures figures = figures_by_player(matches).at(0);
  ASSERT_EQ(figures.points.size(), 25u);
  // A window shorter than twenty matches has no value: the first, a lucky
  // 2.0 or so, must not stand for "the last 20".
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(figures.points[i].rolling_kd, std::nullopt) << i;
  // Works out the expected value the slow way, walking back from the given match and skipping
  // those without kills until twenty are taken. It keeps no running sums, so drift or a wrong slot
  // in the ring would show up as a difference.
  const auto window_kd = [&matches](std::size_t last) {
    double kills = 0, deaths = 0;
    std::size_t taken = 0;
    // The index is unsigned, so it is tested before it is decremented; the body sees last down to
    // 0 and never a wrapped value.
    for (std::size_t i = last + 1; i-- > 0 && taken < kRollingWindow;) {
      if (!matches[i].kills) continue;
      kills += *matches[i].kills;
      deaths += *matches[i].deaths;
      ++taken;
    }
    return kills / deaths;
  };
  // At match 21 the window holds 1-4 and 6-21.
  for (std::size_t i = 20; i < 25; ++i) {
    // Asserted rather than expected, because the next line dereferences the value.
    ASSERT_TRUE(figures.points[i].rolling_kd) << i;
    EXPECT_DOUBLE_EQ(*figures.points[i].rolling_kd, window_kd(i)) << i;
  }
  // The K/D of a set, not the mean of its K/Ds.
  EXPECT_NE(*figures.points[24].rolling_kd, (325.0 - 15) / 20);
}

TEST(FiguresByPlayer, SessionsSplitAtAnHourBetweenMatchesNewestFirst) {
  // Each match lasts 600 s. Gaps after the end: 3599 s (same session), 3600 s (new).
  const std::vector<ArchivedMatch> matches = {
      match("p", 0, 10, 5, "win"),
      match("p", 600 + 3599, 5, 5, "loss"),
      match("p", 600 + 3599 + 600 + 3600, 8, 2, "win"),
  };
  // The matches run 0 to 600, 4199 to 4799 and 8399 to 8999. The second starts 3599 s after the
  // first ends and the third 3600 s after the second, so the split falls between the last two.
  const PlayerFigures figures = figures_by_player(matches).at(0);
  ASSERT_EQ(figures.sessions.size(), 2u);
  EXPECT_EQ(figures.sessions[0].start_seconds, 8399);
  EXPECT_EQ(figures.sessions[0].tally.matches, 1u);
  EXPECT_EQ(figures.sessions[1].start_seconds, 0);
  EXPECT_EQ(figures.sessions[1].end_seconds, 4799);
  EXPECT_EQ(figures.sessions[1].tally.matches, 2u);
  // 15 kills over 10 deaths; the mean of the two K/Ds, 2 and 1, happens to be 1.5 as well, so this
  // line does not tell the two apart.
  EXPECT_DOUBLE_EQ(*figures.sessions[1].tally.kd(), 1.5);
  EXPECT_DOUBLE_EQ(*figures.sessions[1].tally.win_rate(), 0.5);
}

TEST(FiguresByPlayer, RollingKdRecoversOnceAnInfiniteKillCountHasLeftTheWindow) {
  std::vector<ArchivedMatch> matches;
  for (int i = 1; i <= 30; ++i) matches.push_back(match("p", i * 100000, 2, 1));
  // Match 5 is in the window from match 20, the first full one, to match 24, which covers 5 to 24.
  // At match 25 removing it makes the running sum inf - inf, which is NaN, and only a fresh sum
  // brings back 40 / 20.
  matches[4].kills = std::numeric_limits<double>::infinity();
  const PlayerFigures figures = figures_by_player(matches).at(0);
  EXPECT_EQ(figures.points[19].rolling_kd, std::numeric_limits<double>::infinity());
  EXPECT_EQ(figures.points[23].rolling_kd, std::numeric_limits<double>::infinity());
  // From match 25 on the window holds only K/Ds of 2.
  for (std::size_t i = 24; i < 30; ++i) EXPECT_EQ(figures.points[i].rolling_kd, 2.0) << i;
}

TEST(FiguresByPlayer, SessionsOfMomentsFarApartDoNotOverflow) {
  // Rows as earlier versions could store them, at the ends of int64.
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The last start is the latest the helper accepts, since it adds 600 to get the end.
  std::vector<ArchivedMatch> matches = {match("p", lowest, 1, 1), match("p", 100, 1, 1),
                                        match("p", highest - 600, 1, 1)};
  // The gap to the match at 100 is 2^63 + 90 seconds, more than int64 can hold, and must still
  // count as a new session.
  matches[0].end_seconds = lowest + 10;
  // The second match now ends after the third begins, so the third joins its session through the
  // overlap, without any gap being measured.
  matches[1].end_seconds = highest;
  const PlayerFigures figures = figures_by_player(matches).at(0);
  ASSERT_EQ(figures.sessions.size(), 2u);
  EXPECT_EQ(figures.sessions[0].start_seconds, 100);
  EXPECT_EQ(figures.sessions[0].end_seconds, highest);
  EXPECT_EQ(figures.sessions[0].tally.matches, 2u);
  EXPECT_EQ(figures.sessions[1].start_seconds, lowest);
}

TEST(SecondsBetween, IsExactAcrossTheWholeRange) {
  struct Case {
    std::int64_t earlier, later;
    std::uint64_t expected;
  };
  // The full span is 2^64 - 1, the largest unsigned value, and the span from the lowest moment to
  // 0 is 2^63, one more than int64 reaches.
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> cases = {
      {100, 700, 600},
      {5, 5, 0},
      {-5, 5, 10},
      {lowest, highest, std::numeric_limits<std::uint64_t>::max()},
      {lowest, 0, std::uint64_t{1} << 63},
      {0, highest, static_cast<std::uint64_t>(highest)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seconds_between(c.earlier, c.later), c.expected) << c.earlier << " " << c.later;
  }
}

TEST(FiguresByPlayer, GroupsModesAndMapsByDisplayNameMostPlayedFirst) {
  std::vector<ArchivedMatch> matches;
  for (int i = 0; i < 4; ++i) matches.push_back(match("p", i * 10000, 1, 1));
  // The second match keeps the helper's mode and the last two keep its map, which is where "Team
  // Deathmatch" and the two matches of "Crash" come from.
  matches[0].mode = "dom";
  matches[0].map = "mp_donetsk";
  matches[1].map = "mp_don";  // the same display name as mp_donetsk
  matches[2].mode = "";
  matches[3].mode = "not_in_the_table";
  const PlayerFigures figures = figures_by_player(matches).at(0);
  std::vector<std::string> modes, maps;
  for (const GroupFigures& group : figures.modes) modes.push_back(group.name);
  for (const GroupFigures& group : figures.maps)
    maps.push_back(group.name + ":" + std::to_string(group.tally.matches));
  // Each mode was played once, so the names alone decide the order. They compare by character
  // code, which puts the lowercase identifier after the capitals.
  EXPECT_THAT(modes, ElementsAre("Domination", "Team Deathmatch", "Unknown", "not_in_the_table"));
  EXPECT_THAT(maps, ElementsAre("Crash:2", "Verdansk:2"));
}

TEST(FiguresByPlayer, SplitsPlayersMostMatchesFirstAndSortsByStart) {
  const std::vector<ArchivedMatch> matches = {
      match("b", 300, 1, 1), match("a", 200, 1, 1), match("b", 100, 1, 1),
      match("c", 5, 1, 1),   match("c", 1, 1, 1),
  };
  // The rows of b are interleaved with another player's and out of order, as are the starts of c,
  // so both the split and the sort are exercised.
  const std::vector<PlayerFigures> players = figures_by_player(matches);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].player, "b");
  // b and c have two matches each and tie, so the name decides; a comes last with one match
  // despite its name.
  EXPECT_EQ(players[1].player, "c");
  EXPECT_EQ(players[2].player, "a");
  EXPECT_EQ(players[0].matches[0].start_seconds, 100);
  EXPECT_EQ(players[1].matches[0].start_seconds, 1);
  EXPECT_TRUE(figures_by_player({}).empty());
}

TEST(ThinnedIndices, KeepsBothEndsAndSpreadsEvenly) {
  struct Case {
    std::size_t count, max;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {0, 5, {}},
      {3, 5, {0, 1, 2}},
      {5, 5, {0, 1, 2, 3, 4}},
      {10, 4, {0, 3, 6, 9}},
      {11, 3, {0, 5, 10}},
      {7, 1, {6}},
      {7, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thinned_indices(c.count, c.max), c.expected) << c.count << " " << c.max;
  }
  // Here the step, 99999 / 1999, is not whole. The last index still comes out exact, because
  // multiplying by 1999 before dividing by 1999 gives 99999 back.
  const std::vector<std::size_t> many = thinned_indices(100000, 2000);
  EXPECT_EQ(many.size(), 2000u);
  EXPECT_EQ(many.front(), 0u);
  EXPECT_EQ(many.back(), 99999u);
}

// Three players: A and C share the matches at 100 and 200 (one won, one
// lost), B shares one with C only, and A plays 300 alone.
TEST(PlayedTogether, PairsThePlayersWithSharedMatchIdsOnly) {
  const std::vector<PlayerFigures> players = {
      player_figures(
          "A", {match("A", 100, 10, 5), match("A", 200, 4, 8, "loss"), match("A", 300, 6, 6)}),
      player_figures("B", {match("B", 400, 1, 1), match("B", 500, 2, 1)}),
      player_figures("C",
                     {match("C", 100, 3, 3), match("C", 200, 5, 5, "loss"), match("C", 500, 9, 3)}),
  };
  // A and B share no id and yield no entry, so the first pair is A with C, positions 0 and 2 of
  // the input.
  const std::vector<PlayedTogether> pairs = played_together(players);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, 0u);
  EXPECT_EQ(pairs[0].second, 2u);
  EXPECT_EQ(pairs[0].first_together.matches, 2u);
  EXPECT_EQ(pairs[0].first_together.wins, 1u);
  // A's own numbers in the shared matches, (10 + 4) / (5 + 8). Each side of a pair is tallied from
  // that player's rows, so C's figures for the same matches differ.
  EXPECT_EQ(pairs[0].first_together.kd(), 14.0 / 13.0);
  EXPECT_EQ(pairs[0].first_apart.matches, 1u);
  EXPECT_EQ(pairs[0].second_together.matches, 2u);
  EXPECT_EQ(pairs[0].second_apart.matches, 1u);
  EXPECT_EQ(pairs[0].second_apart.kd(), 3.0);
  EXPECT_EQ(pairs[1].first, 1u);
  EXPECT_EQ(pairs[1].second, 2u);
  EXPECT_EQ(pairs[1].first_together.matches, 1u);
  EXPECT_EQ(pairs[1].first_apart.matches, 1u);
  EXPECT_EQ(pairs[1].second_together.matches, 1u);
  // Apart is relative to the pair: C's matches at 100 and 200 count as apart from B although A was
  // in them.
  EXPECT_EQ(pairs[1].second_apart.matches, 2u);

  // Nobody shares a match: no pair.
  EXPECT_TRUE(played_together(std::vector<PlayerFigures>{players[0], players[1]}).empty());
  EXPECT_TRUE(played_together({}).empty());
}

// Equal match ids of two titles are two matches: Modern Warfare's match 100
// and Cold War's match 100 are no match of A and B together.
TEST(PlayedTogether, PairsOnlyMatchesOfTheSameTitle) {
  ArchivedMatch cold_war = match("B", 100, 2, 2);
  // Only this row leaves the default title, so id 100 no longer matches between A and B, while id
  // 200 still does.
  cold_war.title = "cw";
  const std::vector<PlayerFigures> players = {
      player_figures("A", {match("A", 100, 10, 5), match("A", 200, 4, 8)}),
      player_figures("B", {cold_war, match("B", 200, 1, 1)}),
  };
  const std::vector<PlayedTogether> pairs = played_together(players);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first_together.matches, 1u);
  // A's match at 200, 4 / 8. Had the matches at 100 been paired too, it would be 14 / 13.
  EXPECT_EQ(pairs[0].first_together.kd(), 0.5);
  EXPECT_EQ(pairs[0].second_apart.matches, 1u);
  // The match of the other title is not lost: it lands in B's apart tally with 2 / 2.
  EXPECT_EQ(pairs[0].second_apart.kd(), 1.0);
}

}  // namespace
}  // namespace velmora::tool
