/*
 * Steps SmoothDamp at a fixed rate and checks how far the point still has to go and what speed is
 * left. The velocity is passed by reference and carries the motion from one step to the next, so a
 * run keeps one variable across its steps.
 */
#include "engine/smooth_damp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::SmoothDamp;
using engine::Vec3;

constexpr float STEP = 0.02f;

// Runs the approach from `start` toward `target` for `seconds` in fixed steps.
Vec3 Approach(Vec3 start, Vec3 target, Vec3& velocity, float smoothTime, float seconds) {
  Vec3 current = start;
  // The 1e-4 margin absorbs rounding in the summed t: 0.5 s gives 25 steps of 0.02, where a sum
  // just short of 0.5 would otherwise add a 26th.
  for (float t = 0; t < seconds - 1e-4f; t += STEP) current = SmoothDamp(current, target, velocity, smoothTime, STEP);
  return current;
}

TEST(SmoothDamp, CriticallyDampedFromRestLeavesAboutFortyPercentAfterOneSmoothTime) {
  // (1 + 2) e^-2 of the distance remains after one smoothing time.
  Vec3 velocity;
  Vec3 p = Approach({0, 0, 0}, {10, 0, 0}, velocity, 0.5f, 0.5f);
  EXPECT_NEAR(10.0f - p.x, 10.0f * 3.0f * std::exp(-2.0f), 0.15f);
  EXPECT_GT(velocity.x, 0.0f);
}

TEST(SmoothDamp, ApproachesWithoutEverPassingTheTarget) {
  const Vec3 start{0, 0, 0};
  const Vec3 target{3, -4, 0};
  Vec3 velocity{18, -24, 0};  // already rushing at the target at 30 units per second
  Vec3 current = start;
  for (int i = 0; i < 300; ++i) {
    current = SmoothDamp(current, target, velocity, 0.3f, STEP);
    // The dot product of the way left and the whole way turns negative once the point is past the
    // target.
    ASSERT_GE(engine::Dot(target - current, target - start), -1e-4f) << "step " << i;
  }
  EXPECT_NEAR(engine::Distance(current, target), 0.0f, 1e-4f);
  EXPECT_NEAR(velocity.Length(), 0.0f, 1e-3f);
}

TEST(SmoothDamp, ZeroSmoothingTimeAllButArrivesInOneStep) {
  Vec3 velocity;
  EXPECT_LT(engine::Distance(SmoothDamp({0, 0, 0}, {3, 4, 5}, velocity, 0.0f, STEP), {3, 4, 5}), 1e-3f);
}

TEST(SmoothDamp, NoTimeLeavesPointAndVelocityAlone) {
  for (float dt : {0.0f, -0.1f}) {
    Vec3 velocity{1, 2, 3};
    EXPECT_EQ(SmoothDamp({1, 1, 1}, {5, 5, 5}, velocity, 0.2f, dt), (Vec3{1, 1, 1})) << dt;
    EXPECT_EQ(velocity, (Vec3{1, 2, 3})) << dt;
  }
}

}  // namespace
