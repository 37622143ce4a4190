/*
 * Turns a seed into a repeatable sequence of numbers. Each roll goes through bits, which steps the
 * one state, so results depend on the order and number of the calls before them: an added or
 * removed roll shifts all later ones.
 */
#include "tests/support/dice.hpp"

namespace velmora::testing {

Dice Dice::congruential(std::uint32_t seed, std::uint32_t offset) {
  // The arithmetic wraps in 32 bits before the state widens to 64: seed 2 with offset 0 starts at
  // 1013904226.
  return Dice(Engine::kCongruential, seed * 2654435761u + offset);
}

Dice Dice::splitmix(std::uint64_t seed) { return Dice(Engine::kSplitmix, seed); }

std::uint64_t Dice::bits() {
  if (engine_ == Engine::kCongruential) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_;
  }
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The divisor is 2^53, so the largest result is (2^53 - 1) / 2^53, still below 1, and the division
// is exact.
double Dice::unit() { return static_cast<double>(bits() >> 11) / 9007199254740992.0; }

double Dice::between(double low, double high) { return low + (high - low) * unit(); }

std::int64_t Dice::below(std::int64_t n) {
  return static_cast<std::int64_t>(unit() * static_cast<double>(n));
}

int Dice::whole(int low, int high) {
  // For whole(1, 6) the remainder is 0 to 5 and the result 1 to 6. `high` must not be below `low`:
  // a count of 0 would divide by zero.
  return low + static_cast<int>(bits() % static_cast<std::uint64_t>(high - low + 1));
}

bool Dice::chance(double probability) { return unit() < probability; }

// Walks the weights, taking each from the roll until it falls inside one. With {1, 0, 3} and a
// unit of 0.5 the roll is 2: index 0 leaves 1, index 1 is passed over, and 1 < 3 chooses index 2.
std::size_t Dice::choose(std::span<const double> weights) {
  double total = 0;
  for (const double weight : weights) total += weight;
  double roll = unit() * total;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    // Remembered before the test, so if rounding leaves the roll just past the end, the last
    // positive weight is chosen.
    chosen = i;
    if (roll < weights[i]) break;
    roll -= weights[i];
  }
  return chosen;
}

}  // namespace velmora::testing
