/*
 * Runs backfill() against a fake API whose made-up pages are registered under the exact targets
 * the walk should ask for, and checks the tally, the archive file and the stops at the page and
 * byte limits. Each further target ends at the oldest match of the page before, which is how the
 * pages chain. The remaining tests fill a BackfillResult by hand and check the wording of
 * backfill_summary().
 */
#include "tool/archive/backfill.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_api_test.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/match_archive.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::FakeResponse;
using velmora::testing::TempDir;
using velmora::tool::BackfillResult;
using velmora::tool::PagingOptions;
using velmora::tool::PagingTally;

// In epoch seconds; the tests multiply by 1000 where the request path or the archive's oldest end
// needs milliseconds.
std::int64_t end_of(std::int64_t id) { return velmora::testing::made_up_match_end(id); }

// Holds the ids from `first` to `last`, both included; a `first` above `last`, as in history(1,
// 0), gives a page without matches.
std::string history(std::int64_t first, std::int64_t last) {
  return velmora::testing::made_up_history_text(first, last);
}

// The path carries P#1 with its # percent-encoded as %23. An `end_ms` of 0 is the request for the
// newest page.
std::string history_target(std::int64_t end_ms) {
  return velmora::testing::api_target(
      "/crm/cod/v2/title/mw/platform/uno/gamer/P%231/matches/mp/start/0/end/" +
      std::to_string(end_ms) + "/details");
}

// Runs in a scratch working directory with a stored cookie, against a fake API.
class Backfill : public velmora::testing::FakeApiTest {
 protected:
  // The working directory changes before the cookie is written, because the cookie and the archive
  // are both named by relative paths and must land in the scratch directory.
  void SetUp() override {
    FakeApiTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    velmora::testing::write_file("cookie.txt", kGoodCookie);
    fs::permissions("cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
  }
  // Members are destroyed only after TearDown, so the process has left the scratch directory by
  // the time `dir_` goes.
  void TearDown() override { fs::current_path(previous_); }

  TempDir dir_;
  fs::path previous_;
};

TEST_F(Backfill, ReportsEveryCommittedPage) {
  server_.on(history_target(0), FakeResponse::json(history(41, 60)));
  server_.on(history_target(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
  // The empty page ends the walk: it counts as the third page but adds nothing, so the last two
  // rows expected below differ only in their page number.
  server_.on(history_target(end_of(21) * 1000), FakeResponse::json(history(1, 0)));
  // After each page: pages so far, new matches so far, and what the archive holds.
  std::vector<std::vector<std::int64_t>> pages;
  PagingOptions options;
  options.pause = std::chrono::milliseconds(0);
  options.on_page = [&](const PagingTally& tally) {
    // Opening the file anew for each page shows what is committed at that moment, not what the
    // running backfill still holds in memory.
    velmora::tool::MatchArchive archive("stats/history.sqlite");
    pages.push_back({tally.pages, static_cast<std::int64_t>(tally.added), archive.count("P#1"),
                     archive.oldest_end_ms("P#1").value_or(-1)});
  };
  const BackfillResult result = velmora::tool::backfill(api_, std::string("P#1"), options);
  EXPECT_EQ(pages, (std::vector<std::vector<std::int64_t>>{{1, 20, 20, end_of(41) * 1000},
                                                           {2, 40, 40, end_of(21) * 1000},
                                                           {3, 40, 40, end_of(21) * 1000}}));
  EXPECT_EQ(result.pages, 3);
  EXPECT_EQ(result.added, 40u);
  EXPECT_EQ(result.archived, 40);
  EXPECT_FALSE(result.page_limit_reached);
}

TEST_F(Backfill, StopsAtThePageLimitAndSaysSo) {
  server_.on(history_target(0), FakeResponse::json(history(41, 60)));
  server_.on(history_target(end_of(41) * 1000), FakeResponse::json(history(21, 40)));
  // This page is served although it must not be fetched, so the count of 0 below shows that the
  // limit ended the walk and not a lack of matches.
  server_.on(history_target(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  PagingOptions options;
  options.pause = std::chrono::milliseconds(0);
  options.max_pages = 2;
  const BackfillResult result = velmora::tool::backfill(api_, std::string("P#1"), options);
  EXPECT_EQ(result.pages, 2);
  EXPECT_TRUE(result.page_limit_reached);
  EXPECT_EQ(server_.count(history_target(end_of(21) * 1000)), 0u);
  // The summary prints a local date, so the zone is fixed to keep the expected text the same on
  // every machine.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(velmora::tool::backfill_summary(result, "Modern Warfare multiplayer"),
            "Backfill of P#1: 40 new Modern Warfare multiplayer matches, 40 archived, the oldest "
            "from 2020-09-14; stopped after 2 pages, run --backfill again to go further back.");
}

// Matches ids `last` down to `first` of P#1, each with some 30 KB of loadouts.
std::string large_history(std::int64_t first, std::int64_t last) {
  json::value answer = velmora::testing::made_up_history(first, last);
  for (json::value& match : answer.at("data").at("matches").as_array()) {
    // The filler only makes the match big; its size is what counts against max_bytes.
    match.as_object()["loadouts"] = std::string(30'000, 'x');
  }
  return json::serialize(answer);
}

TEST_F(Backfill, StopsBeforeAPageThatWouldPassWhatOneRunMayAdd) {
  // 20 matches of some 30 KB a page: the second page would pass 1 MiB.
  server_.on(history_target(0), FakeResponse::json(large_history(41, 60)));
  server_.on(history_target(end_of(41) * 1000), FakeResponse::json(large_history(21, 40)));
  PagingOptions options;
  options.pause = std::chrono::milliseconds(0);
  // The limit is 1,048,576 bytes. The filler of one page is 20 times 30,000, or 600,000 bytes,
  // which fits; two pages bring 1,200,000 and do not.
  options.max_bytes = std::size_t{1} << 20;
  std::string error;
  // If nothing is thrown, `error` stays empty and the comparison below fails, so a missing stop
  // cannot pass unnoticed.
  try {
    velmora::tool::backfill(api_, std::string("P#1"), options);
  } catch (const std::runtime_error& stopped) {
    error = stopped.what();
  }
  EXPECT_EQ(error,
            "backfill stopped at page 2: the matches of this run would come to more than 1 MiB, "
            "the most one run may add; the 1 page before it stay archived");
  // The first page was committed on its own, so its 20 matches outlast the exception, and none of
  // the second page is kept.
  EXPECT_EQ(velmora::tool::MatchArchive("stats/history.sqlite").count("P#1"), 20);
}

// One row of the table at the end of the tests. An empty `oldest_end_ms` stands for a player
// without archived matches, whose summary leaves out the date.
struct SummaryCase {
  const char* matches;  // what the title's matches are called
  std::size_t added;
  std::int64_t archived;
  std::optional<std::int64_t> oldest_end_ms;
  const char* expected;
};

class BackfillSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(BackfillSummary, IsOneLine) {
  setenv("TZ", "UTC0", 1);
  tzset();
  // The page limit flag keeps its default of false, so no case here expects the "stopped after"
  // ending.
  BackfillResult result;
  result.player = "Kestrel#4820175";
  result.added = GetParam().added;
  result.archived = GetParam().archived;
  result.oldest_end_ms = GetParam().oldest_end_ms;
  EXPECT_EQ(velmora::tool::backfill_summary(result, GetParam().matches), GetParam().expected);
}

TEST(BackfillSummaryText, ShowsAServersControlBytesEscaped) {
  BackfillResult result;
  // A hex escape in C++ takes in every hex digit that follows, so \x07 ends here only because K is
  // not one; a name starting with A to F would need a split literal.
  result.player = "\x1b]2;TITLE\x07Kestrel#4820175";
  EXPECT_EQ(velmora::tool::backfill_summary(result, "Warzone"),
            "Backfill of \\x1b]2;TITLE\\x07Kestrel#4820175: 0 new Warzone matches, 0 archived.");
}

TEST(BackfillSummaryNames, ShowLettersOfAnyScriptAsWritten) {
  velmora::tool::BackfillResult result;
  result.player = "Zo\xc3\xa9 B\xc3\xa4r Ren#3390211";
  EXPECT_EQ(velmora::tool::backfill_summary(result, "Warzone"),
            "Backfill of Zo\xc3\xa9 B\xc3\xa4r Ren#3390211: 0 new Warzone matches, 0 archived.");
}

// The counts 0, 1 and 300 cover both word forms, as only 1 takes "match". The second case's end is
// 02:54:27 UTC, so a zone three hours west would already print 2020-11-16.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackfillSummary,
    ::testing::Values(
        SummaryCase{"Modern Warfare multiplayer", 0, 0, std::nullopt,
                    "Backfill of Kestrel#4820175: 0 new Modern Warfare multiplayer matches, 0 "
                    "archived."},
        SummaryCase{"Warzone", 1, 21, 1'605'581'667'000,
                    "Backfill of Kestrel#4820175: 1 new Warzone match, 21 archived, the oldest "
                    "from 2020-11-17."},
        // The last second of a day is still that day.
        SummaryCase{"Cold War multiplayer", 300, 320, 1'600'127'999'999,
                    "Backfill of Kestrel#4820175: 300 new Cold War multiplayer matches, 320 "
                    "archived, the oldest from 2020-09-14."}));

}  // namespace
