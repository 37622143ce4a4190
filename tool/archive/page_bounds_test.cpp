/*
 * Feeds refused_page answers built to an exact byte size and compares both its verdict and the
 * running byte count it leaves behind. One helper sizes a single match, another wraps several of
 * them in an answer, and a table of cases places the sizes at, below and beyond the two bounds.
 * The bound on a run is passed in as 1 MiB, so the cases reach it with 16 matches.
 */
#include "tool/archive/page_bounds.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <optional>
#include <string>

#include "tests/support/made_up_history.hpp"

namespace {

namespace json = boost::json;
using velmora::tool::kMaxMatchBytes;
using velmora::tool::refused_page;

// A match of exactly `bytes` bytes of JSON text.
json::value match_of_bytes(std::size_t bytes) {
  // The frame is the 8 bytes of {"x":""}. `bytes` must be at least that, or the unsigned
  // subtraction below wraps. An 'a' needs no escape, so it adds exactly one byte.
  const std::size_t frame = json::serialize(json::object{{"x", ""}}).size();
  return json::object{{"x", std::string(bytes - frame, 'a')}};
}

// A history answer of `matches` matches of `bytes` bytes each.
json::value page_of(std::size_t matches, std::size_t bytes) {
  json::array list;
  for (std::size_t i = 0; i < matches; ++i) list.push_back(match_of_bytes(bytes));
  return velmora::testing::history_record(std::move(list));
}

struct BoundCase {
  const char* name;
  std::size_t matches;
  std::size_t bytes_each;
  std::size_t run_bytes;  // before the page
  std::size_t max_run_bytes;
  std::optional<std::string> refusal;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class RefusedPage : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RefusedPage, CountsWhatItLetsThroughAndNothingElse) {
  const BoundCase& c = GetParam();
  std::size_t run_bytes = c.run_bytes;
  EXPECT_EQ(refused_page(page_of(c.matches, c.bytes_each), run_bytes, c.max_run_bytes), c.refusal);
  // A refused page leaves the count untouched; an accepted one adds 20 * 5000 = 100000 for the
  // twenty real matches.
  EXPECT_EQ(run_bytes, c.run_bytes + (c.refusal ? 0 : c.matches * c.bytes_each));
}

const std::string kLargeMatch =
    "the API answered with a match larger than 64 KiB, the most a match may hold";
const std::string kRunFull =
    "the matches of this run would come to more than 1 MiB, the most one run may add";
constexpr std::size_t kMiB = std::size_t{1} << 20;
// What 16 matches just below the bound leave of a run of 1 MiB.
constexpr std::size_t kRoomFor16 = kMiB - 16 * (kMaxMatchBytes - 1);

// 16 matches of 65535 bytes come to 1048560, which leaves 16 of the 1048576 bytes; a run that
// starts at 16 is filled exactly, one that starts at 17 is a byte over.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPage,
    ::testing::Values(
        BoundCase{"empty", 0, 100, 0, kMiB, std::nullopt},
        BoundCase{"twenty real matches", 20, 5000, 0, kMiB, std::nullopt},
        BoundCase{"a match at the bound", 1, kMaxMatchBytes, 0, kMiB, std::nullopt},
        BoundCase{"a match a byte beyond", 1, kMaxMatchBytes + 1, 0, kMiB, kLargeMatch},
        BoundCase{"filling the run exactly", 16, kMaxMatchBytes - 1, kRoomFor16, kMiB,
                  std::nullopt},
        BoundCase{"a byte beyond the run", 16, kMaxMatchBytes - 1, kRoomFor16 + 1, kMiB, kRunFull},
        BoundCase{"a run already beyond", 1, 100, kMiB + 1, kMiB, kRunFull}));

// The count starts at 7, not 0, so that a reset would show as well as an addition.
TEST(RefusedPageOfNoHistory, BringsNoBytes) {
  std::size_t run_bytes = 7;
  EXPECT_EQ(refused_page(json::value(nullptr), run_bytes, kMiB), std::nullopt);
  EXPECT_EQ(run_bytes, 7u);
}

}  // namespace
