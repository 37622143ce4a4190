/*
 * Runs the player search against a fake server and checks the requested path, the returned record
 * and which precondition fails first. The tests use the fixture's facade, server and list of API
 * requests.
 */
#include "velmora/alt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/fake_server.hpp"
#include "velmora/error.hpp"

namespace {

using velmora::platforms;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;

using SearchTest = velmora::testing::FakeApiTest;

TEST_F(SearchTest, ResolvesThePlatformAndEncodesTheGamertag) {
  api_.login(kGoodCookie);
  struct Case {
    platforms platform;
    std::string gamertag;
    std::string path;
  };
  // Reserved characters must not change the shape of the path: an unescaped "#" would start a
  // fragment, "/" would split the segment, and ".." could be resolved as the parent directory.
  const std::vector<Case> cases = {
      {platforms::Activision, "Name#1", "/crm/cod/v2/platform/uno/username/Name%231/search"},
      {platforms::Battlenet, "A B/C", "/crm/cod/v2/platform/battle/username/A%20B%2FC/search"},
      {platforms::Uno, "123", "/crm/cod/v2/platform/uno/username/123/search"},
      {platforms::XBOX, "..", "/crm/cod/v2/platform/xbl/username/%2E%2E/search"},
  };
  for (const Case& c : cases) {
    // The answer is marked "error" yet carries a result list, and the search must still hand that
    // list on.
    server_.on(api_target(c.path),
               FakeResponse::json(R"({"status":"error","data":[{"username":"x"}]})"));
    const boost::json::value record = api_.Misc.search(c.platform, c.gamertag);
    EXPECT_EQ(record.at("data").at(0).at("username"), "x") << c.path;
    EXPECT_EQ(api_requests().back().target, api_target(c.path));
  }
}

TEST_F(SearchTest, SteamIsRefusedEvenBeforeLoginOthersNeedALogin) {
  // Nobody is logged in yet: Steam already fails on its platform, while PSN gets past that check
  // and fails on the login.
  EXPECT_THROW(api_.Misc.search(platforms::Steam, "x"), velmora::InvalidPlatform);
  EXPECT_THROW(api_.Misc.search(platforms::PSN, "x"), velmora::NotLoggedIn);
  api_.login(kGoodCookie);
  // Taken after the login, so an equal count below means the refused search sent nothing.
  const std::size_t after_login = server_.requests().size();
  EXPECT_THROW(api_.Misc.search(platforms::Steam, "x"), velmora::InvalidPlatform);
  EXPECT_EQ(server_.requests().size(), after_login);
}

}  // namespace
