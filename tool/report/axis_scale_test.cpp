/*
 * Checks bulk_axis_top against a table of value sets, each with the axis top worked out
 * beforehand, or with nothing where the chart is left to scale itself. Many rows add one or two
 * points to the same nine ordinary K/Ds, so that neighbouring rows differ only in the point or
 * line that changes the outcome. One test walks the whole table and names the row in the output of
 * a failure.
 */
#include "tool/report/axis_scale.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Five of these give an upper quartile of kMax, and adding three times half of it overflows to
// infinity, so no top is returned.
constexpr double kMax = std::numeric_limits<double>::max();

// The values may stand in any order, as bulk_axis_top sorts its own copy. An empty `top` means the
// chart scales itself.
struct Case {
  std::string name;
  std::vector<double> values;
  double must_show;
  std::optional<double> top;
};

TEST(BulkAxisTop, ScalesByTheBulkOnlyWhenSomeValuesLieFarAbove) {
  // K/Ds of ordinary matches. With a 36 among them the quartiles are 0.925
  // and 1.375, so far above is beyond 1.375 + 3 * 0.6875 = 3.44, which
  // rounds up to 4 (steps of 1).
  const std::vector<double> ordinary = {0.5, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.6};
  const auto with = [&](std::vector<double> more) {
    std::vector<double> all = ordinary;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // A line at 4.3 replaces the bound of 3.44: a fifth of it is 0.86, the step becomes 1 and the
  // top 5. For the damage row the quartiles are 1350 and 2250, the bound is 2250 + 3 * 1125 =
  // 5625, and steps of 2000 lead to 6000.
  const std::vector<Case> cases = {
      {"a flawless match of 36 kills", with({36}), 0, 4},
      {"two far matches", with({36, 9.5}), 0, 4},
      {"a good match within the bound", with({3.2}), 0, std::nullopt},
      {"beyond the bound but within its rounding", with({3.9}), 0, std::nullopt},
      {"just beyond the rounded top", with({4.01}), 0, 4},
      {"a line above the bound keeps the top above it", with({36}), 4.3, 5},
      {"a line above every point", with({36}), 40, std::nullopt},
      {"ordinary matches only", ordinary, 0, std::nullopt},
      {"too few to have a bulk", {1, 1.1, 0.9, 36}, 0, std::nullopt},
      {"five are enough", {1, 1.1, 0.9, 1.2, 36}, 0, 3},
      {"equal values have a spread of half of them", {1, 1, 1, 1, 1, 1, 36}, 0, 2.5},
      {"no bulk above zero", {0, 0, 0, 0, 0, 0, 5}, 0, std::nullopt},
      {"values that are no numbers count as none",
       {kNaN, kInfinity, -kInfinity, 1, 36},
       0,
       std::nullopt},
      {"a match of NaN beside ordinary ones", with({kNaN, 36}), 0, 4},
      {"damage in the thousands", {900, 1200, 1500, 1800, 2100, 2400, 60000}, 0, 6000},
      {"numbers past what a double holds once summed",
       {kMax, kMax, kMax, kMax, kMax},
       0,
       std::nullopt},
      {"huge outlier of a tiny bulk", {1e-300, 2e-300, 1e-300, 2e-300, kMax}, 0, 6e-300},
      {"an infinite line is no line", with({36}), kInfinity, 4},
      {"no values", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> top = bulk_axis_top(c.values, c.must_show);
    // Must be fatal: the comparison below dereferences both optionals, which holds only once they
    // agree on having a value.
    ASSERT_EQ(top.has_value(), c.top.has_value()) << (top ? *top : 0);
    if (top) {
      // Tops are products of a computed step, so a few units in the last place are allowed.
      EXPECT_DOUBLE_EQ(*top, *c.top);
    }
  }
}

}  // namespace
}  // namespace velmora::tool
