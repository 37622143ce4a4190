#include "tool/report/axis_scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::tool {
namespace {

// The quantile `q` (0 to 1) of sorted `values`, interpolated between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const std::size_t below = static_cast<std::size_t>(at);
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

// `bound` rounded up to a multiple of a step of 1, 2, 2.5 or 5 times a power
// of ten near a fifth of it.
double nice_ceiling(double bound) {
  const double rough = bound / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (factor * power >= rough) {
      step = factor * power;
      break;
    }
  }
  return std::ceil(bound / step) * step;
}

}  // namespace

std::optional<double> bulk_axis_top(std::span<const double> values, double must_show) {
  std::vector<double> sorted;
  sorted.reserve(values.size());
  for (const double value : values) {
    if (std::isfinite(value)) sorted.push_back(value);
  }
  if (sorted.size() < kMinPointsForBulk) return std::nullopt;
  std::sort(sorted.begin(), sorted.end());
  const double lower = quantile(sorted, 0.25);
  const double upper = quantile(sorted, 0.75);
  const double spread = std::max(upper - lower, upper / 2);
  const double bound = std::max(upper + 3 * spread, std::isfinite(must_show) ? must_show : 0);
  // No positive bound (the bulk at or below zero), or one past what a double holds.
  if (!(bound > 0) || !std::isfinite(bound) || sorted.back() <= bound) return std::nullopt;
  const double top = nice_ceiling(bound);
  if (!std::isfinite(top) || sorted.back() <= top) return std::nullopt;
  return top;
}

}  // namespace velmora::tool
