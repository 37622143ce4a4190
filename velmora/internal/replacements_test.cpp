#include "velmora/internal/replacements.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// The identifiers of the table, to tell a text that is one from one that is not.
std::set<std::string_view> identifiers() {
  std::set<std::string_view> all;
  for (const Replacement& row : replacements()) all.insert(row.identifier);
  return all;
}

struct ReplaceCase {
  std::string_view text;
  std::string_view replaced;
};

// What a replacement does to texts of each kind: an identifier becomes its
// name, anything else stays as it is.
TEST(DisplayNameOrText, ReplacesAWholeIdentifierOnly) {
  for (const ReplaceCase& one : std::vector<ReplaceCase>{
           {"mp_donetsk", "Verdansk"},
           {"war", "Team Deathmatch"},
           {"iw8_ar_mike4", "M4A1"},
           {"weapon_smg", "Submachine Guns"},
           {"br_x2_br_reveal_x2_event/event_title_x2", "Battle of Verdansk"},
           // Texts that are no identifier, however close.
           {"Mp_donetsk", "Mp_donetsk"},
           {"MP_DONETSK", "MP_DONETSK"},
           {"mp_donetsk ", "mp_donetsk "},
           {" mp_donetsk", " mp_donetsk"},
           {"mp_donets", "mp_donets"},
           {"br_x2_br_reveal_x2_event", "br_x2_br_reveal_x2_event"},
           {"event_title_x2", "event_title_x2"},
           {"not an identifier", "not an identifier"},
           {"", ""},
           // Keys the statistics' tables are ordered under stay as they are.
           {"mode", "mode"},
           {"Accolades", "Accolades"},
           // Names stay names.
           {"Verdansk", "Verdansk"},
           {"Team Deathmatch", "Team Deathmatch"},
       }) {
    EXPECT_EQ(display_name_or_text(one.text), one.replaced) << '"' << one.text << '"';
    EXPECT_EQ(display_name(one.text).has_value(), one.text != one.replaced)
        << '"' << one.text << '"';
  }
}

TEST(DisplayNameOrText, IdentifiersOfOneThingBecomeOneName) {
  for (const std::vector<std::string_view>& alike : std::vector<std::vector<std::string_view>>{
           {"mp_donetsk", "mp_don"}, {"hc_war", "war_hc"}, {"br_87", "br_71", "br_brsolo"}}) {
    for (const std::string_view identifier : alike) {
      EXPECT_NE(display_name_or_text(identifier), identifier);
      EXPECT_EQ(display_name_or_text(identifier), display_name_or_text(alike.front()))
          << identifier;
    }
  }
}

// The clean commands replace a file again when they run again: no name may be
// an identifier that a second pass would replace once more.
TEST(DisplayNameOrText, ASecondReplacementChangesNothing) {
  for (const Replacement& row : replacements()) {
    const std::string_view once = display_name_or_text(row.identifier);
    EXPECT_EQ(display_name_or_text(once), once) << row.identifier;
  }
}

// An empty text is a name like any other, and pac_sentry's only.
TEST(DisplayNameOrText, OnlyPacSentryBecomesEmpty) {
  const auto found = display_name("pac_sentry");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "");
  for (const Replacement& row : replacements()) {
    EXPECT_EQ(display_name_or_text(row.identifier).empty(), row.identifier == "pac_sentry")
        << row.identifier;
  }
}

TEST(DisplayName, FindsEveryIdentifierAsItsRowNamesIt) {
  for (const Replacement& row : replacements()) {
    EXPECT_EQ(display_name(row.identifier), row.display_name) << row.identifier;
  }
}

// The lookup is of the whole text, byte for byte: another letter case, white
// space around it or a part of it finds nothing, unless that text is an
// identifier itself.
TEST(DisplayName, NearTextsOfAnIdentifierFindNothing) {
  const std::set<std::string_view> all = identifiers();
  for (const std::string_view identifier : all) {
    std::string upper(identifier);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& near :
         {upper, " " + std::string(identifier), std::string(identifier) + " ",
          std::string(identifier.substr(0, identifier.size() - 1)),
          std::string(identifier.substr(1))}) {
      if (all.contains(near)) continue;
      EXPECT_FALSE(display_name(near).has_value()) << '"' << near << "\" near " << identifier;
    }
  }
}

}  // namespace
}  // namespace velmora
