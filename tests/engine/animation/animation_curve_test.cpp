#include "engine/animation/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/log.h"

namespace engine {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// Rises steeply out of 0, peaks flat at 0.5, and falls back steeply into 0 at 1.
AnimationCurve HumpCurve() {
  return AnimationCurve({{0, 0, 0, 90}, {0.5f, 1, 0, 0}, {1, 0, 90, 0}});
}

TEST(AnimationCurve, HumpCurveMatchesHermiteByHand) {
  // Hermite basis at s = 0.5: h00 = 0.5, h10 = 0.125, h01 = 0.5, h11 = -0.125; dt = 0.5.
  const struct {
    float time;
    float expected;
  } cases[] = {
      {0.0f, 0.0f},
      // 0.5*0 + 0.125*0.5*90 + 0.5*1 + (-0.125)*0.5*0
      {0.25f, 6.125f},
      {0.5f, 1.0f},
      // 0.5*1 + 0.125*0.5*0 + 0.5*0 + (-0.125)*0.5*90
      {0.75f, -5.125f},
      // s = 0.2 on the first segment: h10 = 0.128, h01 = 0.104 -> 0.128*0.5*90 + 0.104
      {0.1f, 5.864f},
      {1.0f, 0.0f},
      // Outside the keys the end values hold.
      {-3.0f, 0.0f},
      {7.0f, 0.0f},
  };
  const AnimationCurve curve = HumpCurve();
  for (const auto& c : cases) {
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-4f) << "t = " << c.time;
  }
}

TEST(AnimationCurve, LinearTangentsGiveAStraightLine) {
  // Slope 4 per second from (1, 2) to (3, 10).
  const AnimationCurve line({{1, 2, 4, 4}, {3, 10, 4, 4}});
  for (float t = 1.0f; t <= 3.0f; t += 0.125f) {
    EXPECT_NEAR(line.Evaluate(t), 2.0f + 4.0f * (t - 1.0f), 1e-4f) << "t = " << t;
  }
  EXPECT_FLOAT_EQ(line.Evaluate(0.0f), 2.0f);
  EXPECT_FLOAT_EQ(line.Evaluate(4.0f), 10.0f);
}

TEST(AnimationCurve, InfiniteTangentHoldsTheLeftValueUntilTheNextKey) {
  const struct {
    const char* name;
    Keyframe first;
    Keyframe second;
  } cases[] = {
      {"out tangent", {0, 1, 0, INF}, {1, 5, 0, 0}},
      {"in tangent", {0, 1, 0, 0}, {1, 5, -INF, 0}},
  };
  for (const auto& c : cases) {
    const AnimationCurve step({c.first, c.second});
    EXPECT_FLOAT_EQ(step.Evaluate(0.0f), 1.0f) << c.name;
    EXPECT_FLOAT_EQ(step.Evaluate(0.5f), 1.0f) << c.name;
    EXPECT_FLOAT_EQ(step.Evaluate(0.999f), 1.0f) << c.name;
    EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 5.0f) << c.name;
  }
}

TEST(AnimationCurve, EmptyIsZeroAndOneKeyIsItsValue) {
  const AnimationCurve empty;
  EXPECT_EQ(empty.length(), 0);
  EXPECT_FLOAT_EQ(empty.Evaluate(0.3f), 0.0f);

  const AnimationCurve single({{2, 7, 100, -100}});
  for (float t : {-1.0f, 2.0f, 5.0f}) EXPECT_FLOAT_EQ(single.Evaluate(t), 7.0f) << "t = " << t;
}

TEST(AnimationCurve, KeysAreKeptSortedByTime) {
  AnimationCurve curve({{1, 10, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(curve.AddKey({0.5f, 5, 0, 0}), 1);
  EXPECT_EQ(curve.AddKey({2, 20, 0, 0}), 3);
  EXPECT_EQ(curve.AddKey({-1, -10, 0, 0}), 0);
  ASSERT_EQ(curve.length(), 5);
  const float expectedTimes[] = {-1, 0, 0.5f, 1, 2};
  for (int i = 0; i < curve.length(); ++i) EXPECT_FLOAT_EQ(curve[i].time, expectedTimes[i]);
  EXPECT_FLOAT_EQ(curve[2].value, 5.0f);
  // Flat tangents through (0.5, 5) -> (1, 10): halfway is halfway.
  EXPECT_NEAR(curve.Evaluate(0.75f), 7.5f, 1e-4f);
}

TEST(AnimationCurve, KeysAtTheSameTimeJumpInstantly) {
  AnimationCurve curve({{0, 0, 0, 0}, {1, 3, 0, 0}});
  EXPECT_EQ(curve.AddKey({1, 8, 0, 0}), 2);
  curve.AddKey({2, 8, 0, 0});
  EXPECT_NEAR(curve.Evaluate(0.5f), 1.5f, 1e-4f);
  EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 8.0f);
  EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 8.0f);
}

TEST(AnimationCurve, NonFiniteTimesAreRefusedAndNanTimeEvaluatesToTheFirstKey) {
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AnimationCurve curve({{nan, 9, 0, 0}, {0, 1, 0, 0}, {INF, 9, 0, 0}, {1, 2, 0, 0}});
  EXPECT_EQ(curve.length(), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "dropped 2 key(s)"));
  EXPECT_EQ(curve.AddKey({nan, 0, 0, 0}), -1);
  EXPECT_EQ(curve.length(), 2);
  EXPECT_FLOAT_EQ(curve.Evaluate(nan), 1.0f);
}

}  // namespace
}  // namespace engine
