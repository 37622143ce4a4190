/*
 * Runs the blocking shop operations against a fake server and checks the paths they request and
 * the cases in which they must send nothing. The tests that need a session log in first, because
 * the operations refuse to work without one. Requests recorded by the server serve as evidence,
 * both of what was sent and of silence.
 */
#include "velmora/shop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/fake_server.hpp"
#include "velmora/api.hpp"
#include "velmora/error.hpp"

namespace {

namespace json = boost::json;
using velmora::API;
using velmora::games;
using velmora::platforms;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;

using ShopTest = velmora::testing::FakeApiTest;

TEST_F(ShopTest, PathsUseTheOwnValuesOfGameAndPlatform) {
  api_.login(kGoodCookie);
  // Pairs a call with the path it must request, so that one loop can check operations with
  // different parameters.
  struct Case {
    std::function<json::value(API&)> operation;
    std::string path;
  };
  const std::vector<Case> cases = {
      {[](API& a) { return a.Shop.purchasableItems(games::ModernWarfare); },
       "/inventory/v1/title/mw/platform/uno/purchasable/public/en"},
      {[](API& a) { return a.Shop.purchasableItems(games::Warzone2); },
       "/inventory/v1/title/wz2/platform/uno/purchasable/public/en"},
      {[](API& a) { return a.Shop.bundleInformation(games::ColdWar, 400123); },
       "/inventory/v1/title/cw/bundle/400123/en"},
      {[](API& a) { return a.Shop.bundleInformation(games::Vanguard, -1); },
       "/inventory/v1/title/vg/bundle/-1/en"},
      {[](API& a) { return a.Shop.battlePassLoot(games::ModernWarfare, platforms::Activision, 4); },
       "/loot/title/mw/platform/acti/list/loot_season_4/en"},
      {[](API& a) { return a.Shop.battlePassLoot(games::ModernWarfare2, platforms::Steam, 12); },
       "/loot/title/mw2/platform/steam/list/loot_season_12/en"},
  };
  for (const Case& c : cases) {
    // The answer is registered before the call, since the operation blocks until it has one. It is
    // an error record on purpose: the operation must return it to the caller and not throw.
    server_.on(api_target(c.path), FakeResponse::json(R"({"status":"error","data":"x"})"));
    const json::value record = c.operation(api_);
    EXPECT_EQ(record.at("status"), "error") << c.path;
    // The last request is the one just made, as earlier ones come from the login and from previous
    // cases.
    EXPECT_EQ(api_requests().back().target, api_target(c.path));
  }
}

TEST_F(ShopTest, BeforeLoginEveryOperationRaisesNotLoggedIn) {
  EXPECT_THROW(api_.Shop.purchasableItems(games::ModernWarfare), velmora::NotLoggedIn);
  EXPECT_THROW(api_.Shop.bundleInformation(games::ModernWarfare, 1), velmora::NotLoggedIn);
  EXPECT_THROW(api_.Shop.battlePassLoot(games::ModernWarfare, platforms::Steam, 1),
               velmora::NotLoggedIn);
  // Shows that the refusal comes before any traffic, not from an answer of the server.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShopTest, ValuesOutsideTheEnumerationsAreRefusedWithoutSending) {
  api_.login(kGoodCookie);
  // Taken after the login so that its own requests do not count; the comparison at the end then
  // covers the two refused calls alone.
  const std::size_t after_login = server_.requests().size();
  EXPECT_THROW(api_.Shop.purchasableItems(static_cast<games>(99)), velmora::Error);
  // The title is valid here, so the exception must come from the platform, whose type is narrower
  // than the one expected for the title above.
  EXPECT_THROW(api_.Shop.battlePassLoot(games::ModernWarfare, static_cast<platforms>(99), 1),
               velmora::InvalidPlatform);
  EXPECT_EQ(server_.requests().size(), after_login);
}

}  // namespace
