/*
 * Holds the title and network tables, their lookups and the folder names together. The table tests
 * walk each row through the lookups in both directions, so a new row is covered without a new
 * test. The folder and list tests spell out literal results instead, because a changed word would
 * change folder names for files already saved.
 */
#include "tool/cli/title_choice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmora::games;
using velmora::platforms;
using velmora::tool::TitleChoice;

TEST(TitleNames, AreTheLibrarysTitleSegmentsAndReadBack) {
  for (const velmora::tool::TitleName& name : velmora::tool::kTitleNames) {
    // The table's word has to equal the library's path segment, which is also what title_word
    // falls back to for a title without a row.
    EXPECT_EQ(velmora::path_segment(name.title), name.word);
    EXPECT_EQ(velmora::tool::title_named(name.word), name.title);
    EXPECT_EQ(velmora::tool::title_word(name.title), name.word);
    EXPECT_EQ(velmora::tool::title_display_name(name.title), name.display);
    EXPECT_EQ(velmora::tool::history_display_name(name.title), name.matches);
    // The match name may only add to the display name, as "Cold War multiplayer" does to "Cold
    // War".
    EXPECT_TRUE(name.matches.starts_with(name.display)) << name.word;
  }
  // The first row must be the default of TitleChoice; the two are set separately in the header.
  EXPECT_EQ(velmora::tool::kTitleNames.front().title, TitleChoice{}.title);
  // A display name is not a word: "Warzone" has to be given as "wz".
  EXPECT_EQ(velmora::tool::title_named("Warzone"), std::nullopt);
  EXPECT_EQ(velmora::tool::title_named(""), std::nullopt);
}

TEST(NetworkNames, ReadBackAndLeaveSteamOut) {
  for (const velmora::tool::NetworkName& name : velmora::tool::kNetworkNames) {
    EXPECT_EQ(velmora::tool::network_named(name.word), name.network);
    EXPECT_EQ(velmora::tool::network_word(name.network), name.word);
    // Each network offered on the command line must also be one the library accepts for a player
    // lookup.
    EXPECT_NO_THROW(velmora::require_player_platform(name.network)) << name.word;
  }
  EXPECT_EQ(velmora::tool::kNetworkNames.front().network, TitleChoice{}.network);
  EXPECT_EQ(velmora::tool::network_named(velmora::tool::kSteamWord), std::nullopt);
  EXPECT_EQ(velmora::tool::network_named("uno"), std::nullopt);
  // A prefix of "activision" names nothing, as whole words are compared.
  EXPECT_EQ(velmora::tool::network_named("acti"), std::nullopt);
}

struct DirectoryCase {
  TitleChoice choice;
  const char* expected;
};

class SubdirectoryName : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(SubdirectoryName, NamesTheFolderOfTheChoice) {
  EXPECT_EQ(velmora::tool::subdirectory_name(GetParam().choice), GetParam().expected);
}

// The first two cases are the same choice, once default-made and once spelled out, and both must
// give the empty name. The others change the title, the network or both.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubdirectoryName,
    ::testing::Values(DirectoryCase{{}, ""},
                      DirectoryCase{{games::ModernWarfare, platforms::Activision}, ""},
                      DirectoryCase{{games::Warzone, platforms::Activision}, "wz"},
                      DirectoryCase{{games::Warzone2, platforms::Activision}, "wz2"},
                      DirectoryCase{{games::ModernWarfare2, platforms::Activision}, "mw2"},
                      DirectoryCase{{games::ColdWar, platforms::Activision}, "cw"},
                      DirectoryCase{{games::Vanguard, platforms::Activision}, "vg"},
                      DirectoryCase{{games::ModernWarfare, platforms::PSN}, "mw-psn"},
                      DirectoryCase{{games::ModernWarfare, platforms::Battlenet}, "mw-battle"},
                      DirectoryCase{{games::Warzone, platforms::XBOX}, "wz-xbl"},
                      DirectoryCase{{games::Vanguard, platforms::PSN}, "vg-psn"}));

TEST(ListedWords, JoinsTheWordsInTableOrder) {
  EXPECT_EQ(velmora::tool::listed_words(velmora::tool::kTitleNames), "mw, wz, mw2, wz2, cw, vg");
  EXPECT_EQ(velmora::tool::listed_words(velmora::tool::kNetworkNames),
            "activision, battle, psn, xbl");
}

}  // namespace
