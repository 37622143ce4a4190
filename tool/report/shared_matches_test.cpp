/*
 * Checks which pairs of histories shared_matches returns and which matches it marks. The table of
 * cases gives two histories and the marks expected for each, mostly on what counts as the same
 * match; the last test uses four players to check the pairing and its order.
 */
#include "tool/report/shared_matches.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::tool {
namespace {

using ::testing::ElementsAre;

// A row of `player`'s history: match `id` of `title` and `mode_type`.
ArchivedMatch row(std::string player, std::string id, std::string title = "mw",
                  std::string mode_type = "mp") {
  // Sets the player and the three fields that make two rows one match: title, mode type and match
  // id. The player's name is not compared; a history's owner is known by its place in the list.
  ArchivedMatch m;
  m.player = std::move(player);
  m.title = std::move(title);
  m.mode_type = std::move(mode_type);
  m.match_id = std::move(id);
  return m;
}

// The marks go by position: first_shared[i] says whether the second player also played first[i],
// and second_shared[i] the same the other way round.
struct SharedCase {
  const char* name;
  std::vector<ArchivedMatch> first;
  std::vector<ArchivedMatch> second;
  // Which of each one's matches the other played; nothing shared: no pair.
  std::vector<bool> first_shared;
  std::vector<bool> second_shared;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SharedCase. A failing case is then shown by its name.
void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }

class SharedMatchesCases : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedMatchesCases, MarkWhatTheOtherPlayedToo) {
  const SharedCase& c = GetParam();
  // The spans only point into the vectors of the test parameter, which outlives them; a temporary
  // vector here would leave them dangling.
  const std::vector<std::span<const ArchivedMatch>> histories = {c.first, c.second};
  const std::vector<SharedMatches> pairs = shared_matches(histories);
  // Empty marks can stand for "no pair" because a pair has a match in common, so each of its
  // histories has at least one row and one mark.
  if (c.first_shared.empty()) {
    EXPECT_TRUE(pairs.empty());
    return;
  }
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, 0u);
  EXPECT_EQ(pairs[0].second, 1u);
  EXPECT_EQ(pairs[0].first_shared, c.first_shared);
  EXPECT_EQ(pairs[0].second_shared, c.second_shared);
}

// In the first case a played 1 and 2 and b played 2 and 3, so only match 2 is marked: second for
// a, first for b. Where a history holds match 5 twice, its player is noted once for the match,
// giving one pair, but both rows are marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedMatchesCases,
    ::testing::Values(SharedCase{"the same multiplayer match",
                                 {row("a", "1"), row("a", "2")},
                                 {row("b", "2"), row("b", "3")},
                                 {false, true},
                                 {true, false}},
                      SharedCase{"a multiplayer and a Warzone match of one id",
                                 {row("a", "7", "mw", "mp")},
                                 {row("b", "7", "mw", "wz")},
                                 {},
                                 {}},
                      SharedCase{"Warzone and Warzone 2 matches of one id",
                                 {row("a", "7", "mw", "wz")},
                                 {row("b", "7", "mw2", "wz2")},
                                 {},
                                 {}},
                      SharedCase{"multiplayer matches of two titles and one id",
                                 {row("a", "7", "mw", "mp")},
                                 {row("b", "7", "cw", "mp")},
                                 {},
                                 {}},
                      SharedCase{"the same Warzone match beside another title's of its id",
                                 {row("a", "7", "mw", "wz"), row("a", "7", "mw", "mp")},
                                 {row("b", "7", "mw", "wz")},
                                 {true, false},
                                 {true}},
                      SharedCase{"a match a history holds twice",
                                 {row("a", "5"), row("a", "5")},
                                 {row("b", "5")},
                                 {true, true},
                                 {true}},
                      SharedCase{"empty histories", {}, {}, {}, {}}));

TEST(SharedMatches, PairsEveryTwoPlayersOfAMatchInOrder) {
  // Match 1 was played by 0, 2 and 3, which gives the pairs (0,2), (0,3) and (2,3); match 9 by 1
  // and 2, which gives (1,2). The result is sorted by pair and not by match, so (1,2) comes before
  // (2,3). Players 0 and 1 share nothing and are left out.
  const std::vector<ArchivedMatch> a = {row("a", "1")}, b = {row("b", "9")},
                                   c = {row("c", "1"), row("c", "9")}, d = {row("d", "1")};
  const std::vector<std::span<const ArchivedMatch>> histories = {a, b, c, d};
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const SharedMatches& shared : shared_matches(histories)) {
    pairs.emplace_back(shared.first, shared.second);
  }
  EXPECT_THAT(pairs, ElementsAre(std::pair<std::size_t, std::size_t>{0, 2},
                                 std::pair<std::size_t, std::size_t>{0, 3},
                                 std::pair<std::size_t, std::size_t>{1, 2},
                                 std::pair<std::size_t, std::size_t>{2, 3}));
  EXPECT_TRUE(shared_matches({}).empty());
}

}  // namespace
}  // namespace velmora::tool
