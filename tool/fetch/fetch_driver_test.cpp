/*
 * Runs get_and_save_data from login to saved files against a fake server, then checks what is in
 * the stats directory and when requests arrived. The fixture moves the process into a scratch
 * directory first, because the driver's cookie, user info and output paths are relative. One test
 * limits the fetch to one request at a time and looks for the earlier file from inside the later
 * answer. The other fetches all data sets in one run while one of them stalls.
 */
#include "tool/fetch/fetch_driver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_api_test.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::login_target;
using velmora::testing::RecordedRequest;
using velmora::testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(ErrorAnswersText, CountsTheDataSets) {
  EXPECT_EQ(velmora::tool::error_answers_text(1), "1 data set came back as an error (see above)");
  EXPECT_EQ(velmora::tool::error_answers_text(3), "3 data sets came back as errors (see above)");
}

// The driver in a scratch working directory with a stored cookie and
// userInfo.json, against a fake API.
class FetchDriver : public velmora::testing::FakeApiTest {
 protected:
  // The order matters: previous_ has to be read before the change of directory, and the files
  // written after it, since their names are relative.
  void SetUp() override {
    FakeApiTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    velmora::testing::write_file("cookie.txt", kGoodCookie);
    fs::permissions("cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The account requests take their name from the battle identity here (Name%231234567 in their
    // targets), while requests about the player use the Name#1 passed to the driver.
    velmora::testing::write_file(
        "userInfo.json", R"({"userInfo":{"userName":"Me"},"identities":[)"
                         R"({"provider":"battle","username":"Name#1234567","accountID":7}]})");
  }
  // The working directory belongs to the whole process, so without this the next test would start
  // in this one's scratch directory.
  void TearDown() override { fs::current_path(previous_); }

  TempDir dir_;
  fs::path previous_;
};

// One request at a time is the sequence of old: fetch a set, save it, then ask for the next.
TEST_F(FetchDriver, LimitOfOneSavesEachSetBeforeTheNextIsAskedFor) {
  server_.on(login_target(kGoodCookie), FakeResponse::json(R"({"status":"success","data":{}})"));
  server_.on(velmora::testing::kMapsPath,
             FakeResponse::json(R"({"status":"success","data":{"maps":1}})"));
  auto map_list_saved_before = std::make_shared<std::vector<bool>>();
  server_.on(velmora::testing::kFriendFeedPath, [map_list_saved_before](const RecordedRequest&) {
    // Evaluated while the friend feed request is being answered, so it sees the disk as it was
    // before that set could be saved.
    map_list_saved_before->push_back(fs::exists("stats/map_list.json"));
    return FakeResponse::json(R"({"status":"success","data":{"feed":1}})");
  });
  // The order of the set() calls has no effect: the driver walks kDataSets and picks the flagged
  // rows.
  velmora::tool::FetchSelection selection;
  selection.set(velmora::tool::DataSet::kMaps);
  selection.set(velmora::tool::DataSet::kFriendFeed);
  const velmora::tool::FetchOutcome outcome =
      velmora::tool::get_and_save_data(api_, std::string("Name#1"), selection, 1);
  EXPECT_EQ(outcome.error_answers, 0);
  // Exactly one true shows two things: the friend feed was asked for once, and the map list was
  // already on disk by then.
  EXPECT_EQ(*map_list_saved_before, std::vector<bool>{true});
  EXPECT_TRUE(fs::exists("stats/friendFeed.json"));
}

TEST_F(FetchDriver, StalledRequestEndsAtTheTimeLimitWhileTheOthersComplete) {
  // Two seconds is well above the 200 ms of the other answers and far below the 30 s stall, so the
  // stalled request is the one to run out of time.
  velmora::internal::set_request_time_limit(2s);
  const std::string stats =
      api_target("/stats/cod/v1/title/mw/platform/uno/gamer/Name%231/profile/type/mp");
  FakeResponse stalled = FakeResponse::json(R"({"status":"success","data":{}})");
  stalled.head_delay = 30s;
  server_.on(stats, stalled);
  // Every other request answers after a while and notes when it arrived.
  const std::vector<std::string> others = {
      api_target(
          "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/mp/start/0/end/0/details"),
      api_target("/loot/title/mw/platform/uno/gamer/Name%231/status/en"),
      login_target(kGoodCookie),
      api_target("/ce/v1/title/mw/platform/acti/gameType/mp/communityMapData/availability"),
      api_target(
          "/userfeed/v1/friendFeed/platform/battle/gamer/Name%231234567/friendFeedEvents/en"),
      api_target(std::string("/userfeed/v1/friendFeed/rendered/en/") + kGoodCookie),
      api_target("/inventory/v1/title/mw/platform/battle/gamer/Name%231234567/currency"),
      api_target("/crm/cod/v2/accounts/platform/battle/gamer/Name%231234567"),
      api_target("/preferences/v1/platform/battle/gamer/Name%231234567/list")};
  auto arrivals = std::make_shared<std::map<std::string, Clock::time_point>>();
  auto mutex = std::make_shared<std::mutex>();
  for (const std::string& target : others) {
    FakeResponse answer = FakeResponse::json(R"({"status":"success","data":{"ok":1}})");
    answer.head_delay = 200ms;
    server_.on(target, [=](const RecordedRequest&) {
      std::lock_guard lock(*mutex);
      // emplace keeps the first arrival of a target; a repeated request does not overwrite it.
      arrivals->emplace(target, Clock::now());
      return answer;
    });
  }

  velmora::tool::FetchSelection selection;
  // The fixture's userInfo.json exists, so this takes in the account data sets too.
  selection.all_stats = true;
  const auto started = Clock::now();
  const velmora::tool::FetchOutcome outcome =
      velmora::tool::get_and_save_data(api_, std::string("Name#1"), selection);
  const auto took = Clock::now() - started;

  EXPECT_EQ(outcome.error_answers, 1);
  // A time-out becomes an error record rather than an exception, and it is saved because no
  // earlier stats.json with data exists to be kept. Both sides are parsed, so the file's layout
  // does not matter.
  EXPECT_EQ(velmora::parse_json(velmora::testing::read_file("stats/stats.json")),
            velmora::parse_json(R"({"status":"error","data":{"type":"timeout",)"
                                R"("message":"the request did not complete within 2 seconds"}})"));
  for (const char* file :
       {"match_info.json", "season_loot.json", "map_list.json", "friendFeed.json", "eventFeed.json",
        "cp.json", "connectedAccounts.json", "settings.json"}) {
    // The space after the colon comes from the saved layout; the server sent the pair without one.
    EXPECT_NE(velmora::testing::read_file(fs::path("stats") / file).find("\"ok\": 1"),
              std::string::npos)
        << file;
  }
  // The others went out while the stalled one waited, three at a time beside it.
  std::lock_guard lock(*mutex);
  // Catches a target that was not requested, which the loop below would pass over.
  EXPECT_EQ(arrivals->size(), others.size());
  for (const auto& [target, arrived] : *arrivals) {
    // Eight sets at 200 ms each, three at a time, need about 0.6 s after the login. A set held
    // back until the stalled request ended would arrive after 2 s and fail here.
    EXPECT_LT(arrived - started, 2s) << target;
  }
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 30s);
}

}  // namespace
