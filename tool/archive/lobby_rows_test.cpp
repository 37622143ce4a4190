// The lobby of a whole-match answer: players read as the answer has them,
// each once, and the answers that give no lobby with their reason.
#include "tool/archive/lobby_rows.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <variant>

#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// A whole-match answer whose allPlayers is `players` (JSON text of an array).
boost::json::value answer(const std::string& players) {
  return velmora::parse_json(R"({"status":"success","data":{"allPlayers":)" + players + "}}");
}

// The texts go into the JSON unescaped, so they must hold no quotes or backslashes; `stats` is
// itself JSON text and stands without quotes.
std::string entry(const std::string& id, const std::string& team, const std::string& name,
                  const std::string& uno, const std::string& stats) {
  return R"({"matchID":")" + id + R"(","player":{"team":")" + team + R"(","username":")" + name +
         R"(","uno":")" + uno + R"("},"playerStats":)" + stats + "}";
}

// The second entry carries NaN, which standard JSON lacks: the parser has to take it, and the
// figure has to end up empty without costing the player or the answer.
TEST(LobbyOfAnswer, ReadsEveryPlayerWithTeamNameAccountAndFigures) {
  const auto lobby = lobby_of_answer(
      answer("[" +
             entry("42", "allies", "Kestrel", "77", R"({"kills":12,"deaths":4,"score":2450})") +
             "," +
             entry("42", "axis", "Rook", "88", R"({"kills":NaN,"deaths":-3,"teamPlacement":2})") +
             "]"),
      "42");
  // The streamed text is evaluated only when the check fails, and then the variant does hold the
  // string.
  ASSERT_TRUE(std::holds_alternative<Lobby>(lobby)) << std::get<std::string>(lobby);
  const std::vector<LobbyPlayer>& players = std::get<Lobby>(lobby).players;
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].team, "allies");
  EXPECT_EQ(players[0].username, "Kestrel");
  EXPECT_EQ(players[0].account_id, "77");
  EXPECT_EQ(players[0].kills, 12.0);
  EXPECT_EQ(players[0].score, 2450.0);
  EXPECT_EQ(players[0].placement, std::nullopt);
  // A number that is no number is left out; a negative one is the answer's.
  EXPECT_EQ(players[1].kills, std::nullopt);
  EXPECT_EQ(players[1].deaths, -3.0);
  EXPECT_EQ(players[1].placement, 2.0);
  // The kept JSON is the whole answer, so a name from the last entry must be found in it.
  EXPECT_NE(std::get<Lobby>(lobby).answer_json.find("Rook"), std::string::npos);
}

// Six entries leave two players. Account 77 comes twice under two names and the first one stays; 7
// and null are no objects; the two NoTeam entries have no account and match by name and empty
// team. They also name no match, which is no reason to refuse them.
TEST(LobbyOfAnswer, APlayerListedTwiceIsKeptOnceAndOddEntriesArePassedOver) {
  const auto lobby = lobby_of_answer(
      answer("[" + entry("42", "allies", "Kestrel", "77", "{}") + ",7,null," +
             entry("42", "allies", "Kestrel again", "77", "{}") +
             R"(,{"player":{"username":"NoTeam"}},)" + R"({"player":{"username":"NoTeam"}}])"),
      "42");
  ASSERT_TRUE(std::holds_alternative<Lobby>(lobby));
  const std::vector<LobbyPlayer>& players = std::get<Lobby>(lobby).players;
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].username, "Kestrel");
  EXPECT_EQ(players[1].username, "NoTeam");
  EXPECT_EQ(players[1].team, "");
  EXPECT_EQ(players[1].account_id, std::nullopt);
}

TEST(LobbyOfAnswer, AnswersThatGiveNoLobbySayWhy) {
  std::string many = "[";
  // The bound is inclusive, which makes 201 entries, one more than allowed. Each has its own
  // account, so the refusal can't come from or be hidden by duplicates.
  for (std::size_t i = 0; i <= kMaxLobbyPlayers; ++i) {
    many +=
        (i == 0 ? "" : ",") + entry("42", "t", "P" + std::to_string(i), std::to_string(i), "{}");
  }
  many += "]";
  // The name alone is as long as the limit, so the keys around it push the text over, while a
  // single player stays far below the limit on players.
  const std::string huge = R"({"status":"success","data":{"allPlayers":[)" +
                           entry("42", "a", std::string(kMaxLobbyBytes, 'x'), "1", "{}") + "]}}";
  // Reasons are compared word for word. In the case with matches 42 and 43 the first entry fits,
  // yet one foreign entry refuses the whole answer. The size expected for `huge` is measured on
  // the serialized form, as that is what the limit applies to.
  const struct {
    std::string answer;
    std::string reason;
  } cases[] = {
      {R"({"status":"error","data":{"message":"Not permitted: not found"}})",
       "the API answered with an error (Not permitted: not found)"},
      {R"({"status":"success","data":{}})", "the answer lists no players"},
      {R"({"status":"success","data":{"allPlayers":[]}})", "the answer lists no players"},
      {R"({"status":"success","data":{"allPlayers":[1,2]}})", "the answer lists no players"},
      {R"({"status":"success","data":{"allPlayers":)" + many + "}}",
       "the answer lists 201 players, more than a lobby holds (200 at most)"},
      {R"({"status":"success","data":{"allPlayers":[)" + entry("42", "a", "K", "1", "{}") + "," +
           entry("43", "a", "L", "2", "{}") + "]}}",
       "the answer is of another match"},
      {huge, "the answer has " +
                 std::to_string(boost::json::serialize(velmora::parse_json(huge)).size()) +
                 " bytes, more than a lobby has (4 MiB at most)"},
  };
  for (const auto& c : cases) {
    const auto lobby = lobby_of_answer(velmora::parse_json(c.answer), "42");
    ASSERT_TRUE(std::holds_alternative<std::string>(lobby)) << c.reason;
    EXPECT_EQ(std::get<std::string>(lobby), c.reason);
  }
}

// 18446744073709551615 is the largest unsigned 64-bit number and does not fit a signed one, so the
// id has to pass through the unsigned branch and come back with the same digits.
TEST(LobbyOfAnswer, AWholeNumberMatchIdIsTheAskedOne) {
  const auto lobby =
      lobby_of_answer(answer(R"([{"matchID":18446744073709551615,"player":{"username":"K"}}])"),
                      "18446744073709551615");
  EXPECT_TRUE(std::holds_alternative<Lobby>(lobby));
}

}  // namespace
}  // namespace velmora::tool
