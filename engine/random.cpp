#include "engine/random.h"

#include <chrono>
#include <cmath>
#include <random>

namespace engine::Random {
namespace {
// Process-wide: the game has one generator, seeded once per run (--seed), shared by every world.
std::mt19937_64& Generator() {
  static std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return generator;
}
}  // namespace

void Seed(std::uint64_t seed) { Generator().seed(seed); }

int Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> distribution(minInclusive, maxExclusive - 1);
  return distribution(Generator());
}

float Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // Drawn from 24 bits so both ends are reachable exactly.
  std::uint64_t bits = Generator()() >> 40;
  float t = static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
  // std::lerp gives the ends exactly and stays between them; min + (max - min) * t can round
  // past max.
  return std::lerp(minInclusive, maxInclusive, t);
}

float Value() { return Range(0.0f, 1.0f); }

}  // namespace engine::Random

