#pragma once

#include <cstdint>

// One global generator for the whole game, seeded from the clock unless a seed is given.
namespace engine::Random {

void Seed(std::uint64_t seed);
// Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
// Uniform float in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
// Uniform float in [0, 1].
float Value();

}  // namespace engine::Random
