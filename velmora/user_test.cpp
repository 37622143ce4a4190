/*
 * Runs the facade's account operations against a fake server and checks both the record returned
 * and the exact paths the server received. Each test writes the user file it needs into a scratch
 * working directory, then logs in with the token "good" or "bad", whose answers the fixture has
 * prepared. Tests of failures compare the number of paths before and after, to show that the
 * failing call sent nothing.
 */
#include "velmora/user.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "velmora/api.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/run_blocking.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::API;
using velmora::NotLoggedIn;
using velmora::internal::run_blocking;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::login_target;
using velmora::testing::TempDir;
using velmora::testing::write_file;

constexpr const char* kSuccess = R"({"status":"success","data":{}})";
// Two identities, so a path built from the wrong one would show. The "#" in the first name must
// appear as "%23" in paths but unchanged in the summary.
constexpr const char* kUserInfo =
    R"({"userInfo":{"userName":"Me"},"identities":[)"
    R"({"provider":"battle","username":"Name#1234567","accountID":11},)"
    R"({"provider":"psn","username":"Other","accountID":22}]})";
// The tests append the quoted member name and a line end, then compare the whole output.
constexpr const char* kMissingLine = "Error: A required field is missing in the data. Details: ";

// Each test runs in a scratch working directory, where "userInfo.json" is looked for.
class UserTest : public ::testing::Test {
 protected:
  // The old directory is saved before the change, as TearDown needs it. The working directory
  // belongs to the whole process, so these tests cannot share a process with others running at the
  // same time.
  void SetUp() override {
    velmora::testing::use_fake_server(server_);
    server_.on(login_target("good"), FakeResponse::json(kSuccess));
    server_.on(login_target("bad"), FakeResponse::json(R"({"status":"error","data":{}})"));
    previous_directory_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  // Runs before the fixture's members are destroyed, so the process has left the scratch directory
  // by the time `dir_` goes.
  void TearDown() override { fs::current_path(previous_directory_); }

  void user_info(const std::string& content) { write_file(dir_.path() / "userInfo.json", content); }

  // The endpoint paths the server received, without the API prefix; the
  // mapping documents that success answers fetch are left out.
  std::vector<std::string> paths() const {
    const std::string prefix = api_target("");
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) {
      // The login request counts as a path too, so tests either take a count after login or
      // include it in their expected number.
      if (request.target.starts_with(prefix)) paths.push_back(request.target.substr(prefix.size()));
    }
    return paths;
  }

  FakeServer server_;
  TempDir dir_;
  fs::path previous_directory_;
  API api_;
};

TEST_F(UserTest, AccountPathsUseTheFirstIdentity) {
  user_info(kUserInfo);
  api_.login("good");
  struct Case {
    std::function<json::value(API&)> operation;
    std::string path;
  };
  const std::vector<Case> cases = {
      {[](API& a) { return a.Me.friendFeed(); },
       "/userfeed/v1/friendFeed/platform/battle/gamer/Name%231234567/friendFeedEvents/en"},
      {[](API& a) { return a.Me.eventFeed(); }, "/userfeed/v1/friendFeed/rendered/en/good"},
      {[](API& a) { return a.Me.loggedInIdentities(); }, "/crm/cod/v2/identities/good"},
      {[](API& a) { return a.Me.codPoints(); },
       "/inventory/v1/title/mw/platform/battle/gamer/Name%231234567/currency"},
      {[](API& a) { return a.Me.connectedAccounts(); },
       "/crm/cod/v2/accounts/platform/battle/gamer/Name%231234567"},
      {[](API& a) { return a.Me.settings(); },
       "/preferences/v1/platform/battle/gamer/Name%231234567/list"},
  };
  for (const Case& c : cases) {
    server_.on(api_target(c.path), FakeResponse::json(R"({"status":"success","data":{"n":1}})"));
    // Requests from earlier cases stay in the list, so each case counts from its own start. One
    // more path means that the operation sent a single API request and no extra lookup.
    const std::size_t before = paths().size();
    const json::value record = c.operation(api_);
    EXPECT_EQ(json::serialize(record), R"({"status":"success","data":{"n":1}})") << c.path;
    ASSERT_EQ(paths().size(), before + 1) << c.path;
    EXPECT_EQ(paths().back(), c.path);
  }
}

TEST_F(UserTest, PendingFormsRunSideBySideOnOneEventLoop) {
  user_info(kUserInfo);
  api_.login("good");
  const std::string feed =
      "/userfeed/v1/friendFeed/platform/battle/gamer/Name%231234567/"
      "friendFeedEvents/en";
  const std::string points = "/inventory/v1/title/mw/platform/battle/gamer/Name%231234567/currency";
  server_.on(api_target(feed), FakeResponse::json(R"({"status":"success","data":"feed"})"));
  server_.on(api_target(points), FakeResponse::json(R"({"status":"success","data":"points"})"));
  // One coroutine awaits the feed and then the points, so the records arrive in that order. The
  // closure holds `this`, and the coroutine uses it after each suspension, so `both` must stay a
  // named variable that outlives run_blocking().
  const auto both = [this]() -> boost::asio::awaitable<std::vector<json::value>> {
    std::vector<json::value> records;
    records.push_back(co_await api_.Me.friendFeedAsync());
    records.push_back(co_await api_.Me.codPointsAsync());
    co_return records;
  };
  const std::vector<json::value> records = run_blocking(both());
  // Stops the test here on a wrong count, before the elements are indexed.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("data"), "feed");
  EXPECT_EQ(records[1].at("data"), "points");
}

TEST_F(UserTest, InfoSummarisesEveryIdentityAndRereadsTheFile) {
  user_info(kUserInfo);
  api_.login("good");
  // The summary shows names as the file has them; encoding happens only on the way into a path.
  EXPECT_EQ(json::serialize(api_.Me.info()),
            R"({"userName":"Me","identities":[)"
            R"({"platform":"battle","gamertag":"Name#1234567","accountID":11},)"
            R"({"platform":"psn","gamertag":"Other","accountID":22}]})");
  // Replaces the file without a new login, so the calls below see the change only if they read it
  // again.
  user_info(R"({"userInfo":{"userName":"Renamed"},"identities":[)"
            R"({"provider":"xbl","username":"New Name","accountID":1}]})");
  EXPECT_EQ(api_.Me.info().at("userName"), "Renamed");
  // The record is ignored because only the path matters here. The space in "New Name" must become
  // "%20".
  api_.Me.codPoints();
  EXPECT_EQ(paths().back(), "/inventory/v1/title/mw/platform/xbl/gamer/New%20Name/currency");
  // One path is the login and the other is codPoints; the two info() calls sent nothing.
  EXPECT_EQ(paths().size(), 2u);
}

TEST_F(UserTest, EverythingNeedingTheFileRaisesNotLoggedInBeforeLoginWithoutReadingIt) {
  // A file that could not be read at all: the login check must come first.
  fs::create_directory(dir_.path() / "userInfo.json");
  EXPECT_THROW(api_.Me.info(), NotLoggedIn);
  EXPECT_THROW(api_.Me.priv(), NotLoggedIn);
  EXPECT_THROW(api_.Me.friendFeed(), NotLoggedIn);
  EXPECT_THROW(api_.Me.codPoints(), NotLoggedIn);
  EXPECT_THROW(api_.Me.connectedAccounts(), NotLoggedIn);
  EXPECT_THROW(api_.Me.settings(), NotLoggedIn);
  // Looks at the raw requests rather than paths(), so a request outside the API prefix would be
  // noticed as well.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UserTest, CookiePathsNeedALoginAttemptAndThenASuccessfulLogin) {
  EXPECT_THROW(api_.Me.eventFeed(), std::out_of_range);
  EXPECT_THROW(api_.Me.loggedInIdentities(), std::out_of_range);
  EXPECT_TRUE(server_.requests().empty());

  // The refused login still leaves its cookie behind, which is why the same calls now fail with
  // NotLoggedIn instead of std::out_of_range.
  EXPECT_THROW(api_.login("bad"), velmora::InvalidToken);
  // Counted after the attempt, since the refused login itself sent a request.
  const std::size_t after_login = paths().size();
  EXPECT_THROW(api_.Me.eventFeed(), NotLoggedIn);
  EXPECT_THROW(api_.Me.loggedInIdentities(), NotLoggedIn);
  EXPECT_EQ(paths().size(), after_login);
}

// No user file is written, so an operation that tried to read it would throw std::system_error.
TEST_F(UserTest, CookiePathsDoNotNeedTheFile) {
  api_.login("good");
  server_.on(api_target("/userfeed/v1/friendFeed/rendered/en/good"), FakeResponse::json(kSuccess));
  EXPECT_EQ(api_.Me.eventFeed().at("status"), "success");
  EXPECT_EQ(api_.Me.loggedInIdentities().at("status"), "success");
}

TEST_F(UserTest, MissingFileFailsTheOperationsThatNeedItWithoutSending) {
  api_.login("good");
  const std::size_t after_login = paths().size();
  // The report line is meant for a missing member; a missing file must fail without printing
  // anything.
  testing::internal::CaptureStdout();
  EXPECT_THROW(api_.Me.info(), std::system_error);
  EXPECT_THROW(api_.Me.friendFeed(), std::system_error);
  EXPECT_THROW(api_.Me.settings(), std::system_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The file now exists but its text breaks off after the colon, so the failure moves from reading
  // to parsing.
  user_info("{\"userInfo\":");
  EXPECT_THROW(api_.Me.codPoints(), velmora::JsonError);
  EXPECT_EQ(paths().size(), after_login);
}

// A left-out "identities" counts as an empty list, not as a missing member, so info() succeeds and
// nothing is printed. Only the calls that need a first entry fail, in priv().
TEST_F(UserTest, OnlyNameAndNoIdentitiesGivesASummaryButNoFirstIdentity) {
  user_info(R"({"userInfo":{"userName":"Me"}})");
  api_.login("good");
  const std::size_t after_login = paths().size();
  EXPECT_EQ(json::serialize(api_.Me.info()), R"({"userName":"Me","identities":[]})");
  testing::internal::CaptureStdout();
  EXPECT_THROW(api_.Me.friendFeed(), std::out_of_range);
  EXPECT_THROW(api_.Me.priv(), std::out_of_range);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(paths().size(), after_login);
}

TEST_F(UserTest, MissingMemberIsPrintedOncePerFailingCall) {
  // The identity lacks only "accountID". The codPoints path does not use it, yet the call must
  // fail just as info() does, because both build the full summary.
  user_info(
      R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"battle","username":"A"}]})");
  api_.login("good");
  const std::size_t after_login = paths().size();
  for (const auto& operation :
       std::vector<std::function<void()>>{[&] { api_.Me.info(); }, [&] { api_.Me.codPoints(); }}) {
    // Capturing anew for each operation lets the comparison below prove that each prints exactly
    // one line, even though codPoints reaches info() through several calls.
    testing::internal::CaptureStdout();
    try {
      operation();
      // Reached only if nothing was thrown; an exception of another type leaves the loop and fails
      // the test.
      ADD_FAILURE() << "no failure";
    } catch (const velmora::MissingMember& error) {
      EXPECT_EQ(error.member(), "accountID");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kMissingLine) + "'accountID'\n");
  }
  EXPECT_EQ(paths().size(), after_login);
}

TEST_F(UserTest, PathValuesFromTheFileStayInTheirOwnSegments) {
  user_info(R"({"userInfo":{"userName":"Me"},"identities":[)"
            R"({"provider":"../../x?y#","username":"a/b?c#d","accountID":1}]})");
  api_.login("good");
  const velmora::AccountIdentity identity = api_.Me.priv();
  // priv() gives the platform raw and the gamertag encoded, so the two expectations differ on
  // purpose.
  EXPECT_EQ(identity.platform, "../../x?y#");
  EXPECT_EQ(identity.gamertag, "a%2Fb%3Fc%23d");
  api_.Me.settings();
  // Each "/" from the file has become "%2F", so the dots cannot climb out of the segment, and "?"
  // and "#" cannot start a query or a fragment.
  EXPECT_EQ(paths().back(), "/preferences/v1/platform/..%2F..%2Fx%3Fy%23/gamer/a%2Fb%3Fc%23d/list");
}

}  // namespace
