/*
 * Checks parse_players_file with texts given in place, so no file is read. The first tests compare
 * whole lists of players, names and choices together; the refused texts are a parameterized test
 * that compares the complete message through error_of. A change of wording in the parser, or of
 * the listed titles and networks, therefore needs a change here.
 */
#include "tool/cli/players_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velmora::games;
using velmora::platforms;
using velmora::tool::GroupPlayer;
using velmora::tool::parse_players_file;
using velmora::tool::PlayersFileError;
using velmora::tool::TitleChoice;

// Returns the message, or a text that no case expects, so that a line wrongly accepted fails the
// comparison.
std::string error_of(const std::string& text) {
  try {
    parse_players_file(text, "group.txt");
  } catch (const PlayersFileError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(PlayersFile, OnePlayerPerLineWithItsOwnTitleAndNetwork) {
  const std::string text =
      "# our group\n"
      "Kestrel#4820175\n"
      "\n"
      "  Rook#81   --title wz   # plays Warzone only\n"
      "rook_ps --network=psn --title=cw\r\n"
      "Wren --network xbl\n";
  // An empty choice means ModernWarfare on Activision: Wren gives only a network and keeps that
  // title.
  EXPECT_EQ(parse_players_file(text, "group.txt"),
            (std::vector<GroupPlayer>{
                {"Kestrel#4820175", {}},
                {"Rook#81", {games::Warzone, platforms::Activision}},
                {"rook_ps", {games::ColdWar, platforms::PSN}},
                {"Wren", {games::ModernWarfare, platforms::XBOX}},
            }));
}

TEST(PlayersFile, TheCommandLinesTitleIsTheDefault) {
  const TitleChoice warzone{games::Warzone, platforms::Activision};
  // B#2 replaces the title by mw and keeps the Activision network of `warzone`, which together
  // equal the empty choice.
  EXPECT_EQ(parse_players_file("A#1\nB#2 --title mw\n", "f", warzone),
            (std::vector<GroupPlayer>{{"A#1", warzone}, {"B#2", {}}}));
}

struct BadLine {
  const char* text;
  const char* message;
};

class PlayersFileRefuses : public ::testing::TestWithParam<BadLine> {};

TEST_P(PlayersFileRefuses, NamingTheLine) {
  EXPECT_EQ(error_of(GetParam().text), GetParam().message);
}

// The last case holds an escape character, which must come out in the message as visible
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayersFileRefuses,
    ::testing::Values(
        BadLine{"", "group.txt names no player"},
        BadLine{"# only a comment\n\n", "group.txt names no player"},
        BadLine{"A#1\nB#2 --title\n", "group.txt:2: --title needs a word"},
        BadLine{"A#1 --title bo6\n",
                "group.txt:1: invalid title 'bo6' (choose from mw, wz, mw2, wz2, cw, vg)"},
        BadLine{"A#1 --network steam\n", "group.txt:1: the steam network is not supported"},
        BadLine{"A#1 --network=gog\n",
                "group.txt:1: invalid network 'gog' (choose from activision, battle, psn, xbl)"},
        BadLine{"A#1 B#2\n", "group.txt:1: 'B#2' is no --title or --network (one player a line)"},
        BadLine{"A#1 --t wz\n",
                "group.txt:1: '--t' is no --title or --network (one player a line)"},
        BadLine{
            "A#1 --title wz\x1b[31m\n",
            "group.txt:1: invalid title 'wz\\x1b[31m' (choose from mw, wz, mw2, wz2, cw, vg)"}));

}  // namespace
