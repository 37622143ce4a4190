// File: seeded dice for made-up data.
//
// The made-up matches, the demo's play and the benchmarks' inputs must be the
// same on every machine and with every standard library, and
// std::uniform_*_distribution may differ between libraries, so the numbers
// come from here. Two engines, each of whose sequences made-up data already
// depends on (the demo serves both): a 64-bit linear congruential generator
// and splitmix64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::testing {

class Dice {
 public:
  /**
   * The linear congruential generator with Knuth's MMIX constants, its state
   * starting at `seed` spread by Knuth's multiplicative hash plus `offset`, in
   * 32 bits (seed * 2654435761 + offset, modulo 2^32). Each roll steps the
   * state first.
   */
  static Dice congruential(std::uint32_t seed, std::uint32_t offset);
  /** splitmix64, its state starting at `seed`. */
  static Dice splitmix(std::uint64_t seed);

  /** The next 64 bits: the stepped state, or splitmix64's mix of it. */
  std::uint64_t bits();
  /** A number in [0, 1): the top 53 of the next bits. */
  double unit();
  /** A number in [low, high). */
  double between(double low, double high);
  /** A whole number in [0, n): unit() * n, rounded down. */
  std::int64_t below(std::int64_t n);
  /** A whole number from `low` to `high`, both included: the next bits modulo the count. */
  int whole(int low, int high);
  /** Whether a roll comes out below `probability`. */
  bool chance(double probability);
  /** An index chosen with these weights (at least one positive); one roll. */
  std::size_t choose(std::span<const double> weights);

 private:
  enum class Engine { kCongruential, kSplitmix };

  Dice(Engine engine, std::uint64_t state) : engine_(engine), state_(state) {}

  Engine engine_;
  std::uint64_t state_;
};

}  // namespace velmora::testing
