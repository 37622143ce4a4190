/*
 * Checks which request each title object sends, by running its operations on an API object against
 * a fake server and comparing the recorded targets with literal paths. The table test goes through
 * path_sent, which makes sure of a login, runs one operation and returns only the endpoint path.
 * The refusal tests check the exception, mostly its text, and in several places that the server
 * received nothing. The closing tests need no server: they ask the titles, the path segments and
 * the platform check directly.
 */
#include "velmora/game_data.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/fake_server.hpp"
#include "velmora/api.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/run_blocking.hpp"

namespace {

using velmora::API;
using velmora::platforms;
using velmora::internal::run_blocking;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
namespace json = boost::json;

class GameDataTest : public velmora::testing::FakeApiTest {
 protected:
  // Sends the operation after a login and returns the endpoint path the server received.
  std::string path_sent(const std::function<json::value(API&)>& operation) {
    // The login has to come before the count below, because it sends a request of its own. The
    // state is asked for without an object, so the cases of a table share the login made by the
    // first.
    if (!velmora::Common::loggedIn()) api_.login(kGoodCookie);
    const std::size_t before = api_requests().size();
    operation(api_);
    const auto requests = api_requests();
    // Any count but one comes back as text such as "<0>" or "<2>". No path starts with "<", so the
    // comparison fails and its message shows how many requests were sent.
    if (requests.size() != before + 1) return "<" + std::to_string(requests.size() - before) + ">";
    // Cuts the 16 characters of the common prefix by length; the table's paths begin at the slash
    // that follows.
    return requests.back().target.substr(std::string("/api/papi-client").size());
  }
};

TEST_F(GameDataTest, PathsOfTheOperations) {
  struct Case {
    std::function<json::value(API&)> operation;
    std::string path;
  };
  // Activision becomes "uno" where a player is looked up, but stays "acti" for mapList and
  // matchInfo, which use the platform's own value. Uno also sends "uno", yet puts the player under
  // "id" instead of "gamer". Without dates the window is start 0 and end 0, and a combat history
  // path is the breakdown path with "/details" added.
  const std::vector<Case> cases = {
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, "Name#1234567"); },
       "/stats/cod/v1/title/mw/platform/uno/gamer/Name%231234567/profile/type/mp"},
      {[](API& a) { return a.ModernWarfare.combatHistory(platforms::Activision, "Name#1234567"); },
       "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231234567/matches/mp/start/0/end/0/details"},
      {[](API& a) { return a.Warzone.fullData(platforms::Uno, "123"); },
       "/stats/cod/v1/title/mw/platform/uno/id/123/profile/type/wz"},
      {[](API& a) { return a.ModernWarfare.mapList(platforms::Activision); },
       "/ce/v1/title/mw/platform/acti/gameType/mp/communityMapData/availability"},
      {[](API& a) { return a.ColdWar.matchInfo(platforms::PSN, 42); },
       "/crm/cod/v2/title/cw/platform/psn/fullMatch/mp/42/en"},
      {[](API& a) { return a.ModernWarfare.mapList(platforms::Steam); },
       "/ce/v1/title/mw/platform/steam/gameType/mp/communityMapData/availability"},
      {[](API& a) { return a.Vanguard.breakdown(platforms::XBOX, "x"); },
       "/crm/cod/v2/title/vg/platform/xbl/gamer/x/matches/mp/start/0/end/0"},
      {[](API& a) { return a.ModernWarfare2.breakdownWithDate(platforms::Battlenet, "b", 5, 6); },
       "/crm/cod/v2/title/mw2/platform/battle/gamer/b/matches/mp/start/5/end/6"},
      {[](API& a) {
         // The window is one hour, 3,600,000 ms. Both values exceed 32 bits, so a narrower type on
         // the way to the path would change the digits.
         return a.Warzone2.combatHistoryWithDate(platforms::All, "a", 1614574800000, 1614578400000);
       },
       "/crm/cod/v2/title/mw2/platform/all/gamer/a/matches/wz2/start/1614574800000/end/"
       "1614578400000/details"},
      {[](API& a) { return a.ModernWarfare.seasonLoot(platforms::Activision, "N#1"); },
       "/loot/title/mw/platform/uno/gamer/N%231/status/en"},
      {[](API& a) {
         // The largest 64-bit unsigned value, 2^64 - 1; formatted as a signed number it would
         // appear as -1.
         return a.ModernWarfare.matchInfo(platforms::Activision, 18446744073709551615u);
       },
       "/crm/cod/v2/title/mw/platform/acti/fullMatch/mp/18446744073709551615/en"},
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, ""); },
       "/stats/cod/v1/title/mw/platform/uno/gamer//profile/type/mp"},
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, "caf\xC3\xA9 x"); },
       "/stats/cod/v1/title/mw/platform/uno/gamer/caf%C3%A9%20x/profile/type/mp"},
      // A slash would reach another endpoint with the user's cookie; it stays in its segment.
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, "../../x/y?z#w"); },
       "/stats/cod/v1/title/mw/platform/uno/gamer/..%2F..%2Fx%2Fy%3Fz%23w/profile/type/mp"},
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, ".."); },
       "/stats/cod/v1/title/mw/platform/uno/gamer/%2E%2E/profile/type/mp"},
      {[](API& a) { return a.ModernWarfare.fullData(platforms::Activision, "a_b.c-d~e"); },
       "/stats/cod/v1/title/mw/platform/uno/gamer/a_b.c-d~e/profile/type/mp"},
  };
  // The gamertag cases cover the escaping: "é" is two UTF-8 bytes and gives two escapes, and a
  // space gives %20. Dots normally stay, as in "a_b.c-d~e", but a gamertag that is just ".."
  // becomes %2E%2E, since a bare ".." segment means the parent directory in a URL.
  for (const Case& c : cases) EXPECT_EQ(path_sent(c.operation), c.path);
}

TEST_F(GameDataTest, PendingFormsSendTheSamePaths) {
  // This login is the request at index 0, so the operations below start at index 1.
  api_.login("c");
  // Each awaitable runs to its end before the next one is made, so the recorded order is the order
  // of these calls.
  run_blocking(api_.ModernWarfare.fullDataAsync(platforms::Activision, "Name#1234567"));
  run_blocking(api_.ColdWar.seasonLootAsync(platforms::PSN, "p"));
  run_blocking(api_.Warzone.breakdownWithDateAsync(platforms::Uno, "7", 1, 2));
  const auto requests = api_requests();
  // One login and three operations. The fatal form stops the test here on another count, before
  // the indexing below could run past the end.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].target,
            api_target("/stats/cod/v1/title/mw/platform/uno/gamer/Name%231234567/profile/type/mp"));
  EXPECT_EQ(requests[2].target, api_target("/loot/title/cw/platform/psn/gamer/p/status/en"));
  EXPECT_EQ(requests[3].target,
            api_target("/crm/cod/v2/title/mw/platform/uno/id/7/matches/wz/start/1/end/2"));
}

// The test makes no login, so getting InvalidPlatform and not NotLoggedIn shows that the platform
// is checked first.
TEST_F(GameDataTest, SteamIsRefusedByResolvingOperationsEvenBeforeLogin) {
  try {
    api_.ModernWarfare.fullData(platforms::Steam, "x");
    FAIL() << "Steam accepted";
  } catch (const velmora::InvalidPlatform& error) {
    EXPECT_STREQ(error.what(), "Steam cannot be used till further updates.");
  }
  EXPECT_THROW(api_.ColdWar.combatHistory(platforms::Steam, "x"), velmora::InvalidPlatform);
  EXPECT_THROW(api_.ColdWar.seasonLoot(platforms::Steam, "x"), velmora::InvalidPlatform);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(GameDataTest, ValueOutsideThePlatformsIsRefused) {
  // A cast can give the enum a value that none of its names has, so the code has to handle one.
  const auto bogus = static_cast<platforms>(99);
  // The two operations treat the platform differently, fullData resolving it for a player and
  // mapList using its own value, yet both must refuse with the same text.
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { api_.ModernWarfare.fullData(bogus, "x"); },
           [&] { api_.ModernWarfare.mapList(bogus); },
       }) {
    try {
      operation();
      // A non-fatal failure, so the remaining operations are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const velmora::InvalidPlatform& error) {
      EXPECT_STREQ(error.what(), "Invalid platform, use platform class!");
    }
  }
}

TEST_F(GameDataTest, OperationsNeedALogin) {
  EXPECT_THROW(api_.ModernWarfare.fullData(platforms::Activision, "x"), velmora::NotLoggedIn);
  // Steam has a path segment of its own and mapList accepts it, so here the missing login is what
  // stops the call.
  EXPECT_THROW(api_.ModernWarfare.mapList(platforms::Steam), velmora::NotLoggedIn);
  EXPECT_TRUE(server_.requests().empty());
}

// The title's refusal comes before the other checks: Steam and the value 99 would each raise
// InvalidPlatform elsewhere, and no login has been made, yet each call must end in
// InvalidEndpoint.
TEST_F(GameDataTest, WarzoneTitlesRefuseSeasonLootAndMapList) {
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { api_.Warzone2.seasonLoot(platforms::Activision, "x"); },
           [&] { api_.Warzone.seasonLoot(platforms::Steam, "x"); },
           [&] { api_.Warzone.mapList(platforms::Activision); },
           [&] { api_.Warzone2.mapList(static_cast<platforms>(99)); },
           [&] { run_blocking(api_.Warzone.seasonLootAsync(platforms::PSN, "x")); },
       }) {
    try {
      operation();
      ADD_FAILURE() << "accepted";
    } catch (const velmora::InvalidEndpoint& error) {
      EXPECT_STREQ(error.what(), "This endpoint is not available for selected title");
    }
  }
  api_.login("c");
  EXPECT_THROW(api_.Warzone.mapList(platforms::PSN), velmora::InvalidEndpoint);
  // The single request is the login's; the refused mapList added none.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(GameDataTest, RefusalComesWhenTheOperationIsAwaited) {
  // Calling the operation must only create the awaitable. The line stands outside EXPECT_THROW, so
  // an exception raised at the call itself would fail the test.
  auto pending = api_.Warzone.mapListAsync(platforms::PSN);
  // An awaitable can be moved but not copied, hence the std::move.
  EXPECT_THROW(run_blocking(std::move(pending)), velmora::InvalidEndpoint);
}

TEST(Titles, GameAndTypeSegments) {
  API api;
  struct Case {
    // A reference, because GameDataCommons has pure virtual methods and cannot be held by value;
    // `api` has to outlive the cases.
    const velmora::GameDataCommons& title;
    const char* game;
    const char* type;
  };
  // Warzone shares "mw" with ModernWarfare, and Warzone2 shares "mw2" with ModernWarfare2, so only
  // type() tells the members of such a pair apart.
  for (const Case& c : {Case{api.Warzone, "mw", "wz"}, Case{api.Warzone2, "mw2", "wz2"},
                        Case{api.ModernWarfare, "mw", "mp"}, Case{api.ColdWar, "cw", "mp"},
                        Case{api.Vanguard, "vg", "mp"}, Case{api.ModernWarfare2, "mw2", "mp"}}) {
    EXPECT_EQ(c.title.game(), c.game);
    EXPECT_EQ(c.title.type(), c.type);
  }
}

TEST(Platforms, PathSegments) {
  EXPECT_EQ(velmora::path_segment(platforms::All), "all");
  EXPECT_EQ(velmora::path_segment(platforms::Activision), "acti");
  EXPECT_EQ(velmora::path_segment(platforms::Battlenet), "battle");
  EXPECT_EQ(velmora::path_segment(platforms::PSN), "psn");
  EXPECT_EQ(velmora::path_segment(platforms::Steam), "steam");
  EXPECT_EQ(velmora::path_segment(platforms::Uno), "uno");
  EXPECT_EQ(velmora::path_segment(platforms::XBOX), "xbl");
  using velmora::games;
  EXPECT_EQ(velmora::path_segment(games::ColdWar), "cw");
  EXPECT_EQ(velmora::path_segment(games::ModernWarfare), "mw");
  EXPECT_EQ(velmora::path_segment(games::ModernWarfare2), "mw2");
  EXPECT_EQ(velmora::path_segment(games::Vanguard), "vg");
  // The games value gives "wz" here, while the Warzone title answers "mw" from game() and "wz"
  // from type(); the two sources are not interchangeable.
  EXPECT_EQ(velmora::path_segment(games::Warzone), "wz");
  EXPECT_EQ(velmora::path_segment(games::Warzone2), "wz2");
}

// Calls the check on its own, without an API object or a login. The refusal texts are the ones
// fullData gives for the same two values.
TEST(Platforms, RequirePlayerPlatformRefusesWhatTheResolutionRefuses) {
  for (const platforms platform : {platforms::All, platforms::Activision, platforms::Battlenet,
                                   platforms::PSN, platforms::Uno, platforms::XBOX}) {
    EXPECT_NO_THROW(velmora::require_player_platform(platform)) << velmora::path_segment(platform);
  }
  const std::pair<platforms, const char*> refused[] = {
      {platforms::Steam, "Steam cannot be used till further updates."},
      {static_cast<platforms>(99), "Invalid platform, use platform class!"}};
  for (const auto& [platform, message] : refused) {
    try {
      velmora::require_player_platform(platform);
      ADD_FAILURE() << message;
    } catch (const velmora::InvalidPlatform& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

}  // namespace
