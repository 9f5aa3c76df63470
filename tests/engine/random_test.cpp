/*
 * Checks the engine's random draws: the same seed replays the same sequence, an integer range
 * leaves out its end, and a float range may reach both of its ends. The generator is shared
 * through static calls, so a test seeds it before drawing and its numbers then don't depend on
 * earlier tests.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace engine {
namespace {

TEST(Random, ASeedRepeatsItsSequence) {
  auto draw = [] {
    std::vector<float> values;
    // Each number joins an integer draw and a Value() draw, so the replay covers both kinds.
    for (int i = 0; i < 8; ++i) values.push_back(static_cast<float>(Random::Range(0, 1000)) + Random::Value());
    return values;
  };
  Random::Seed(42);
  const std::vector<float> first = draw();
  Random::Seed(42);
  EXPECT_EQ(draw(), first);
}

TEST(Random, IntegerRangeLeavesOutItsEnd) {
  Random::Seed(7);
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(Random::Range(-1, 2));
  EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));
  EXPECT_EQ(Random::Range(5, 5), 5);  // empty: the minimum
  EXPECT_EQ(Random::Range(5, 3), 5);
}

TEST(Random, FloatRangeStaysInsideBothEnds) {
  Random::Seed(7);
  for (int i = 0; i < 1000; ++i) {
    const float value = Random::Range(-2.5f, 0.75f);
    ASSERT_GE(value, -2.5f);
    ASSERT_LE(value, 0.75f);
  }
  // This seed draws the top of the range; min + (max - min) * 1 rounds past max here.
  Random::Seed(3138459);
  EXPECT_EQ(Random::Range(-82.9911575f, 65.9206696f), 65.9206696f);
  EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);
}

}  // namespace
}  // namespace engine
