// The match label mapping as the request pipeline runs it, against a fake API
// and mapping host.
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/process.hpp"
#include "velmora/api.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/shipped_mappings.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/json.hpp"

namespace {

using velmora::Common;
using velmora::platforms;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
namespace json = boost::json;

// The gamer name N#1 goes into the path as N%231, since a bare # would start a fragment and cut
// off the rest.
const std::string kHistoryPath =
    "/crm/cod/v2/title/mw/platform/uno/gamer/N%231/matches/mp/start/0/end/0/details";
const std::string kStatsPath = "/stats/cod/v1/title/mw/platform/uno/gamer/N%231/profile/type/mp";
const std::string kWeapons = "/mappings/weapon-ids.json";
const std::string kModes = "/mappings/game-modes.json";
const std::string kPerks = "/mappings/perks.json";

// One success answer with one match. Its labels are null for the mapping to fill, and its times
// are UTC seconds: 1614574800 is March 1, 2021, 05:00:00, and the end is 600 seconds later.
constexpr const char* kHistory =
    R"({"status":"success","data":{"matches":[{"utcStartSeconds":1614574800,"utcEndSeconds":1614575400,)"
    R"("player":{"loadouts":[{"primaryWeapon":{"name":"iw8_ar_mike4","label":null},)"
    R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":null},)"
    R"("perks":[{"name":"specialty_ghost","label":null}],"extraPerks":[]}],"loadout":[]}}]}})";

// ghost_label is pasted in as JSON, so a caller passes the quotes along with a text, or a bare
// null for a label that was not found. The two date members stand last because the comparisons are
// of serialized text, where member order counts.
std::string filled_history(const char* ghost_label) {
  return std::string(
             R"({"status":"success","data":{"matches":[{"utcStartSeconds":1614574800,"utcEndSeconds":1614575400,)"
             R"("player":{"loadouts":[{"primaryWeapon":{"name":"iw8_ar_mike4","label":"M4A1"},)"
             R"("secondaryWeapon":{"name":"iw8_pi_papa320","label":"M19"},)"
             R"("perks":[{"name":"specialty_ghost","label":)") +
         ghost_label +
         R"(}],"extraPerks":[]}],"loadout":[]},)"
         R"("utcStartDateTime":"Monday, March 01, 2021, 05:00:00 AM",)"
         R"("utcEndDateTime":"Monday, March 01, 2021, 05:10:00 AM"}]}})";
}

// One fake server plays both the API and the mapping host. SetUp registers working answers; a test
// replaces the ones it cares about with another on() for the same target before it makes the call.
class Mapping : public velmora::testing::FakeApiTest {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    FakeApiTest::SetUp();
    server_.on(api_target(kHistoryPath), FakeResponse::json(kHistory));
    server_.on(api_target(kStatsPath),
               FakeResponse::json(R"({"status":"success","data":{"matches":[]}})"));
    // The cookie is there to be ignored: a later test checks that the session does not keep it.
    server_.on(kWeapons, FakeResponse::json(R"({"iw8_ar_mike4":"M4A1","iw8_pi_papa320":"M19"})")
                             .with_cookie("mapping_host=1"));
    server_.on(kModes, FakeResponse::json(R"({"war":"Team Deathmatch"})"));
    server_.on(kPerks, FakeResponse::json(R"({"specialty_ghost":"Ghost"})"));
  }

  json::value history() { return api_.ModernWarfare.combatHistory(platforms::Activision, "N#1"); }

  // The match history asked for `count` times at once on one event loop; each
  // entry is the record, or "<failed>" for a call that threw.
  std::vector<json::value> histories_in_flight(std::size_t count) {
    boost::asio::io_context io;
    // The vector gets its full size before the calls start, since each handler keeps a reference
    // to its own element until io.run() returns.
    std::vector<json::value> records(count);
    for (json::value& record : records) {
      // co_spawn only queues the coroutines here; they run on this thread inside io.run() and take
      // turns where they wait, so one call can find another's fetch under way.
      boost::asio::co_spawn(io, api_.ModernWarfare.combatHistoryAsync(platforms::Activision, "N#1"),
                            [&record](std::exception_ptr failure, json::value answer) {
                              record = failure ? json::value("<failed>") : std::move(answer);
                            });
    }
    io.run();
    return records;
  }
};

TEST_F(Mapping, SuccessRecordsGetLabelsAndLocalTimes) {
  api_.login("c");
  // Text is compared rather than values because Boost.JSON objects are equal in whatever order
  // their members stand. Parsing and serializing the expected record gives both sides the same
  // spelling.
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
}

TEST_F(Mapping, DocumentsAreFetchedOnceInOrderWithoutSessionCookies) {
  api_.login("c");
  api_.ModernWarfare.fullData(platforms::Activision, "N#1");
  history();
  history();
  std::vector<std::string> mapping_targets;
  for (const auto& request : server_.requests()) {
    if (!request.target.starts_with("/mappings/")) continue;
    mapping_targets.push_back(request.target);
    EXPECT_EQ(request.header_count("Cookie"), 0u);
    EXPECT_EQ(request.header("Accept"), "application/json");
  }
  // Comparing the whole list checks the order and also that the three operations led to three
  // fetches, not nine.
  EXPECT_EQ(mapping_targets, (std::vector<std::string>{kWeapons, kModes, kPerks}));
  EXPECT_EQ(Common::cookies().find("mapping_host"), nullptr);
  ASSERT_NE(Common::cachedMappings(), nullptr);
  EXPECT_EQ(Common::cachedMappings()->modes.at("war"), "Team Deathmatch");
}

TEST_F(Mapping, EmptyMatchListComesBackUnchangedButFillsTheCache) {
  api_.login("c");
  EXPECT_EQ(json::serialize(api_.ModernWarfare.fullData(platforms::Activision, "N#1")),
            R"({"status":"success","data":{"matches":[]}})");
  EXPECT_NE(Common::cachedMappings(), nullptr);
  EXPECT_EQ(server_.count(kPerks), 1u);
}

TEST_F(Mapping, LoginFetchesNothing) {
  api_.login("c");
  EXPECT_EQ(server_.count(kWeapons) + server_.count(kModes) + server_.count(kPerks), 0u);
  EXPECT_EQ(Common::cachedMappings(), nullptr);
}

TEST_F(Mapping, DocumentsAreReadBesideTheFirstRequestWhateverItsAnswer) {
  api_.login("c");
  // The answers are errors: they come back unmapped, but the documents were
  // read while the first was awaited, once.
  server_.on(api_target(kStatsPath), FakeResponse::json("{}").with_status(404, "Not Found"));
  EXPECT_EQ(json::serialize(api_.ModernWarfare.fullData(platforms::Activision, "N#1")),
            R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})");
  server_.on(api_target(kStatsPath), FakeResponse::json(R"({"status":"error","data":{}})"));
  EXPECT_EQ(json::serialize(api_.ModernWarfare.fullData(platforms::Activision, "N#1")),
            R"({"status":"error","data":{}})");
  EXPECT_EQ(server_.count(kWeapons), 1u);
  EXPECT_EQ(server_.count(kModes), 1u);
  EXPECT_EQ(server_.count(kPerks), 1u);
  ASSERT_NE(Common::cachedMappings(), nullptr);
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
  EXPECT_EQ(server_.count(kPerks), 1u);
}

TEST_F(Mapping, HttpErrorForPerksIsCachedAndLeavesPerkLabelsNull) {
  // The documents' client returns an HTTP error as a record instead of throwing, so
  // fetch_documents caches that record as perks. It has no specialty_ghost member, which leaves
  // the label null, and the second history() does not ask again.
  server_.on(kPerks, FakeResponse::json("{}").with_status(500, "Internal Server Error"));
  api_.login("c");
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("null"))));
  history();
  EXPECT_EQ(server_.count(kPerks), 1u);
  EXPECT_EQ(json::serialize(Common::cachedMappings()->perks),
            R"({"status":"error","data":{"type":"http_error","message":"Internal Server Error"}})");
}

TEST_F(Mapping, TimeOutOfADocumentIsCachedLikeAnHttpError) {
  FakeResponse slow = FakeResponse::json("{}");
  // Five seconds against the limit of one second set below: the modes fetch gives up with a
  // timeout record, perks are still read after it, and the labels do not use modes.
  slow.head_delay = std::chrono::seconds(5);
  server_.on(kModes, slow);
  api_.login("c");
  // Long enough for the other requests to finish even on a loaded machine.
  velmora::internal::set_request_time_limit(std::chrono::milliseconds(1000));
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
  EXPECT_EQ(Common::cachedMappings()->modes.at("data").at("type"), "timeout");
}

TEST_F(Mapping, UnreadableDocumentFailsTheOperationAndTheNextOneStartsOver) {
  // An HTML page in place of the document raises an exception instead of giving a record.
  // fetch_documents then leaves before it sets cached_mappings, so the weapons and modes already
  // read are dropped, and the next call fetches all three again, which makes the counts two.
  FakeResponse page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = "<html></html>";
  server_.on(kPerks, page);
  api_.login("c");
  EXPECT_THROW(history(), velmora::Error);
  EXPECT_EQ(Common::cachedMappings(), nullptr);
  server_.on(kPerks, FakeResponse::json(R"({"specialty_ghost":"Ghost"})"));
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
  EXPECT_EQ(server_.count(kWeapons), 2u);
  EXPECT_EQ(server_.count(kModes), 2u);
  EXPECT_EQ(server_.count(kPerks), 2u);
}

TEST_F(Mapping, UnreachableMappingHostFailsEveryTryAndCachesNothing) {
  // Nothing listens on an unused port, so no connection is made. Unlike an HTTP error, that
  // failure throws and is not cached.
  const std::string nowhere =
      "https://127.0.0.1:" + std::to_string(velmora::testing::unused_port()) + "/mappings";
  ::setenv("VELMORA_MAPPINGS_URL", nowhere.c_str(), 1);
  // The session holds its mappings_url, so it has to be replaced after the environment changes and
  // before the login.
  velmora::internal::reset_session_for_testing();
  api_.login("c");
  EXPECT_THROW(history(), velmora::Error);
  EXPECT_EQ(Common::cachedMappings(), nullptr);
  EXPECT_THROW(history(), velmora::Error);
  // The API was asked both times: the documents are fetched beside the request, not before it.
  EXPECT_EQ(server_.count(api_target(kHistoryPath)), 2u);
}

TEST_F(Mapping, TrailingSlashOfTheFolderIsTolerated) {
  ::setenv("VELMORA_MAPPINGS_URL", (server_.origin() + "/mappings/").c_str(), 1);
  velmora::internal::reset_session_for_testing();
  api_.login("c");
  history();
  // fetch_document joins the folder and the name with a slash; had the trailing one stayed, the
  // target would be /mappings//weapon-ids.json and this count 0.
  EXPECT_EQ(server_.count(kWeapons), 1u);
}

TEST_F(Mapping, WithoutAMappingHostTheShippedDocumentsGiveTheLabels) {
  ::unsetenv("VELMORA_MAPPINGS_URL");
  velmora::internal::reset_session_for_testing();
  api_.login("c");
  // The fake host's perk label is "Ghost" too; it must not be asked at all.
  EXPECT_EQ(json::serialize(history()),
            json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
  EXPECT_EQ(server_.count(kWeapons) + server_.count(kModes) + server_.count(kPerks), 0u);
  ASSERT_NE(Common::cachedMappings(), nullptr);
  // The fake host's modes hold only war, so a label for sd can come only from the shipped copy.
  EXPECT_EQ(Common::cachedMappings()->modes.at("sd"), "Search and Destroy");
}

TEST_F(Mapping, CallsInFlightTogetherWaitForOneFetchOfTheDocuments) {
  // Slow documents: every call's answer is in before the first fetch ends.
  FakeResponse slow = FakeResponse::json(R"({"iw8_ar_mike4":"M4A1","iw8_pi_papa320":"M19"})");
  slow.head_delay = std::chrono::milliseconds(300);
  server_.on(kWeapons, slow);
  api_.login("c");
  // The first call puts its fetch in the session; the others find it on the same loop, wait on its
  // timer and, once woken, read the cache.
  for (const json::value& record : histories_in_flight(3)) {
    EXPECT_EQ(json::serialize(record),
              json::serialize(velmora::parse_json(filled_history("\"Ghost\""))));
  }
  EXPECT_EQ(server_.count(kWeapons), 1u);
  EXPECT_EQ(server_.count(kModes), 1u);
  EXPECT_EQ(server_.count(kPerks), 1u);
}

TEST_F(Mapping, CallsThatWaitedForAFailedFetchStartOverThemselves) {
  FakeResponse page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = "<html></html>";
  page.head_delay = std::chrono::milliseconds(300);
  server_.on(kPerks, page);
  api_.login("c");
  // Each call fails on its own fetch: the one that waited did not take the
  // first one's failure for its own, nor hang.
  for (const json::value& record : histories_in_flight(2)) EXPECT_EQ(record, "<failed>");
  // The fetch under way is cleared from the session before its timer is cancelled. The woken call
  // therefore finds neither a cache nor a fetch and makes its own, which is the second request for
  // perks.
  EXPECT_EQ(server_.count(kPerks), 2u);
  EXPECT_EQ(Common::cachedMappings(), nullptr);
}

TEST_F(Mapping, BadMatchDataFailsTheOperation) {
  // The answer is valid JSON with a success status, so the failure comes from working on the match
  // data itself.
  server_.on(api_target(kHistoryPath),
             FakeResponse::json(R"({"status":"success","data":{"matches":[{"player":null}]}})"));
  api_.login("c");
  EXPECT_THROW(history(), velmora::Error);
}

TEST(ShippedMappingDocuments, CompiledInAsTheFilesHoldThem) {
  // __FILE__ is the path seen at compile time, so the source tree has to be there when the test
  // runs. Two parent_path() calls lead from the file to the folder above velmora/.
  const auto folder =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "mappings";
  for (const char* file : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
    EXPECT_EQ(velmora::internal::shipped_mapping_document(file),
              velmora::testing::read_file(folder / file))
        << file;
  }
  // An unknown name gives an empty text, not an exception.
  EXPECT_EQ(velmora::internal::shipped_mapping_document("other.json"), "");
}

TEST(ShippedMappingDocuments, ParseAsObjectsOfNames) {
  const auto folder =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "mappings";
  struct Case {
    const char* file;
    const char* identifier;
    const char* name;
  };
  for (const Case& c : {Case{"weapon-ids.json", "iw8_ar_mike4", "M4A1"},
                        Case{"perks.json", "specialty_ghost", "Ghost"},
                        Case{"game-modes.json", "war", "Team Deathmatch"}}) {
    const json::value document = velmora::parse_json(velmora::testing::read_file(folder / c.file));
    // as_object() throws on another kind, so this has to stop the test first.
    ASSERT_TRUE(document.is_object()) << c.file;
    EXPECT_GE(document.as_object().size(), 10u) << c.file;
    for (const auto& [identifier, name] : document.as_object()) {
      EXPECT_TRUE(name.is_string()) << c.file << ": " << identifier;
    }
    EXPECT_EQ(document.at(c.identifier), c.name) << c.file;
  }
}

}  // namespace
