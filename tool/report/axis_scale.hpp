// File: where a chart's value axis ends when a few points lie far above the rest.
//
// One flawless match (36 kills, no death: a K/D of 36) would stretch a K/D
// axis so far that every other match sits at its bottom. The axis is scaled
// by the bulk of the points instead, and the few beyond it are drawn at its
// top and marked there (the page's "beyond" series). Worked out here, before
// the page is written, so that the choice is the same in every browser and
// can be tested without one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace velmora::tool {

/** Fewer finite values than this have no bulk to speak of: the chart scales itself. */
inline constexpr std::size_t kMinPointsForBulk = 5;

/**
 * The top of a value axis starting at 0 for `values`, when some lie far
 * above the bulk of them; nothing when the largest fits (the chart then
 * scales itself) or there are fewer than kMinPointsForBulk finite values.
 *
 * Far above is beyond the upper quartile plus three times the spread of the
 * middle half (the distance between the quartiles, at least half the upper
 * quartile, so that a run of equal values has a spread too). The top is
 * that bound rounded up to a step of 1, 2, 2.5 or 5 times a power of ten
 * (about a fifth of the bound), and it is never below `must_show` (a line
 * drawn on the same axis). Values that are not finite count as none.
 */
std::optional<double> bulk_axis_top(std::span<const double> values, double must_show = 0);

}  // namespace velmora::tool
