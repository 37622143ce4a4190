/*
 * Checks which records count as "player not found" and which hint, if any, follows from a name, a
 * choice and an outcome. Both parts are table-driven: records with the expected answer in a loop,
 * and hint cases as parameters of one test.
 */
#include "tool/fetch/option_hints.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velmora/json.hpp"

namespace {

using velmora::games;
using velmora::platforms;
using velmora::tool::missing_option_hint;
using velmora::tool::PlayerOutcome;
using velmora::tool::TitleChoice;

TEST(SaysPlayerNotFound, TheApisMessageOrAnHttp404Only) {
  // The first entry spells out std::pair, which fixes the element type of the list; the braced
  // entries after it convert to that type. The last three records hold the words or the shape in
  // the wrong place: a success, a "data" that is a string, and an array as the root.
  for (const auto& [record, not_found] :
       {std::pair{R"({"status":"error","data":{"message":"Not permitted: user not found"}})", true},
        {R"({"status":"error","data":{"message":"USER NOT FOUND"}})", true},
        {R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})", true},
        {R"({"status":"error","data":{"type":"http_error","message":"","status_code":404}})",
         true},
        {R"({"status":"error","data":{"type":"http_error","message":"Bad Gateway"}})", false},
        {R"({"status":"error","data":{"message":"Not permitted: not allowed"}})", false},
        {R"({"status":"success","data":{"message":"not found"}})", false},
        {R"({"status":"error","data":"not found"})", false}, {R"([1])", false}}) {
    EXPECT_EQ(velmora::tool::says_player_not_found(velmora::parse_json(record)), not_found)
        << record;
  }
}

// One call of missing_option_hint with its expected result; an empty `hint` means that no line may
// come back.
struct HintCase {
  std::string player;
  TitleChoice choice;
  PlayerOutcome outcome;
  std::optional<std::string> hint;
};

class MissingOptionHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(MissingOptionHint, NamesTheOptionLikelyMissing) {
  EXPECT_EQ(missing_option_hint(GetParam().player, GetParam().choice, GetParam().outcome),
            GetParam().hint);
}

// Starts with a blank because the cases append it directly to the name as shown.
const std::string kNetworkHint =
    " has no #number, so it is no Activision ID; for a PlayStation, Xbox or Battle.net name add "
    "--network psn, xbl or battle";

// The last braces of each case are a PlayerOutcome: not_found first, then history_empty. "Name#1"
// with Cold War has its number, so the network hint is passed over and the empty history gives the
// title hint. Warzone on PSN with an empty history gets none, since the network is not Activision
// and the title is already Warzone.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingOptionHint,
    ::testing::Values(
        HintCase{"Kaida_Vx", {games::Warzone, platforms::Activision}, {true, false},
                 "hint: Kaida_Vx" + kNetworkHint},
        HintCase{"Kaida_Vx", {games::ModernWarfare, platforms::Activision}, {true, false},
                 "hint: Kaida_Vx" + kNetworkHint},
        HintCase{"Kaida_Vx", {games::Warzone2, platforms::Activision}, {false, true},
                 "hint: Kaida_Vx" + kNetworkHint},
        // With its #number the name is an Activision ID: the inline hint to check it stays.
        HintCase{"Name#1234567", {games::Warzone, platforms::Activision}, {true, false},
                 std::nullopt},
        HintCase{"Kaida_Vx", {games::ModernWarfare, platforms::PSN}, {false, true},
                 "hint: the match history of Kaida_Vx holds no Modern Warfare multiplayer match; "
                 "for Warzone add --title wz"},
        HintCase{"Kaida_Vx", {games::ModernWarfare2, platforms::XBOX}, {false, true},
                 "hint: the match history of Kaida_Vx holds no Modern Warfare II multiplayer "
                 "match; for Warzone add --title wz2"},
        HintCase{"Name#1", {games::ColdWar, platforms::Activision}, {false, true},
                 "hint: the match history of Name#1 holds no Cold War multiplayer match; for "
                 "Warzone add --title wz"},
        HintCase{"Kaida_Vx", {games::Warzone, platforms::PSN}, {false, true}, std::nullopt},
        HintCase{"Kaida_Vx", {games::ModernWarfare, platforms::PSN}, {false, false},
                 std::nullopt},
        // The name is shown, never acted on.
        HintCase{"\x1b[2JZo\xc3\xa9", {games::Warzone, platforms::Activision}, {true, false},
                 "hint: \\x1b[2JZo\xc3\xa9" + kNetworkHint}));

}  // namespace
