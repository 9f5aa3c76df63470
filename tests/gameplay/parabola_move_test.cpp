/*
 * Flies a ParabolaMove through a simulated world and checks its path, the moment its action runs
 * and how the flight ends. The fixture sets a flyer at (0, 1, 0) and a target at (8, 0, 4); a test
 * starts a flight, steps the clock by whole frames and reads the flyer's position and the arrival
 * count. The frame length adds up without rounding, so a test can name the exact frame on which
 * the flight arrives.
 */
#include "gameplay/parabola_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/field_reading.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::Vec3;

// A power of two below the longest frame the clock takes: sixteen frames add up to exactly one
// second.
constexpr float FRAME = 0.0625f;
constexpr int PER_SECOND = 16;

class ParabolaMoveTest : public ::testing::Test {
 protected:
  // The start is one unit higher than the target, so the straight line under the arc also slopes:
  // its midpoint is (4, 0.5, 2).
  ParabolaMoveTest() {
    target = &world->CreateObject("Target");
    target->node().SetPosition({8, 0, 4});
    engine::Object& flyer = world->CreateObject("Flyer");
    flyer.node().SetPosition({0, 1, 0});
    move = &flyer.AddComponent<ParabolaMove>();
  }

  // Starts the default arc toward the target, counting arrivals.
  void Fly(float timeToReach, bool lookForward = false, bool destroyOnComplete = false) {
    move->Initialized(move->curve, target->ref(), 3.0f, timeToReach, lookForward, destroyOnComplete,
                      [this] { ++arrivals; });
  }
  Vec3 position() { return move->node().position(); }

  // Declared first and so destroyed last; target and move point to things created in it.
  spine_testing::SpineWorld world;
  engine::Object* target = nullptr;
  ParabolaMove* move = nullptr;
  int arrivals = 0;
};

TEST_F(ParabolaMoveTest, PublishesItsSceneDataFields) {
  // Vector equality compares the order of the names as well as the names.
  EXPECT_EQ(gameplay_testing::RegisteredFields("ParabolaMove"),
            (std::vector<std::string>{"curve", "timeToReach", "height", "lookForwardOnMove", "destroyOnComplete",
                                      "endPoint"}));
  nlohmann::json keys = nlohmann::json::parse("[[0, 0, 0, 0], [1, 2, 0, 0]]");
  ASSERT_EQ(engine::test_support::ReadField(*move, "curve", keys, world->assets()), "");
  EXPECT_EQ(move->curve.length(), 2);
  EXPECT_EQ(move->curve.Evaluate(1.0f), 2.0f);
}

TEST_F(ParabolaMoveTest, ThreeKeyCurveIsSampledUpToPointSixAndTheActionRunsOnceOnArrival) {
  const engine::AnimationCurve& curve = move->curve;
  ASSERT_EQ(curve.length(), 3);
  Fly(1.0f);
  world.Frames(PER_SECOND / 2, FRAME);  // half-way: the line's midpoint, lifted by the curve at 0.3
  EXPECT_NEAR(position().x, 4, 1e-5f);
  // A curve with three keys is read at 0.6 times the progress of the flight: half-way gives 0.5 *
  // 0.6 = 0.3. The line from y 1 to y 0 contributes the 0.5.
  EXPECT_NEAR(position().y, 0.5f + 3.0f * curve.Evaluate(0.3f), 1e-5f);
  EXPECT_NEAR(position().z, 2, 1e-5f);

  // The target moves before the last frame: the flight meets it where it is now.
  target->node().SetPosition({10, 2, 6});
  // Eight and seven frames make 15/16 of a second, one frame short of arrival.
  world.Frames(PER_SECOND / 2 - 1, FRAME);
  EXPECT_EQ(arrivals, 0);
  EXPECT_TRUE(move->isFlying());
  world.Frames(1, FRAME);
  EXPECT_EQ(arrivals, 1);
  EXPECT_FALSE(move->isFlying());
  // Without this difference the height check below would pass for a curve read to its end as well.
  // Multiplied by the height of 3, it moves the result by more than 0.3, far above the tolerance.
  ASSERT_GT(std::fabs(curve.Evaluate(0.6f) - curve.Evaluate(1.0f)), 0.1f) << "the arrival height tells 0.6 from the end";
  EXPECT_NEAR(position().x, 10, 1e-5f);
  EXPECT_NEAR(position().y, 2 + 3.0f * curve.Evaluate(0.6f), 1e-5f);
  EXPECT_NEAR(position().z, 6, 1e-5f);

  const Vec3 arrived = position();
  // A flight that still followed its target would now leave the place of arrival.
  target->node().SetPosition({20, 0, 0});
  world.Frames(PER_SECOND, FRAME);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(position(), arrived) << "idle after arrival";
}

TEST_F(ParabolaMoveTest, ZeroTimeToReachNeverArrives) {
  Fly(0.0f);
  world.Frames(5 * PER_SECOND, FRAME);
  EXPECT_EQ(arrivals, 0);
  EXPECT_TRUE(move->isFlying());
  // Matching the start point also shows that the arc adds no height at t = 0.
  EXPECT_NEAR(engine::Distance(position(), {0, 1, 0}), 0.0f, 1e-5f) << "stays at t = 0";
}

TEST_F(ParabolaMoveTest, LooksAlongTheLevelDirectionOfTravel) {
  // Travel runs along x alone while the height changes, so a heading that included the climb would
  // show up in forward.y.
  target->node().SetPosition({8, 0, 0});
  Fly(1.0f, /*lookForward=*/true);
  world.Frames(1, FRAME);
  Vec3 forward = move->node().forward();
  EXPECT_NEAR(forward.x, 1, 1e-4f);
  EXPECT_NEAR(forward.y, 0, 1e-4f) << "the heading turns, the tilt stays";
  EXPECT_NEAR(forward.z, 0, 1e-4f);
}

TEST_F(ParabolaMoveTest, DestroyOnCompleteRemovesTheComponentAfterArrival) {
  // Taken before the flight, because move must not be used once the component has been removed.
  engine::Object& flyer = move->object();
  Fly(1.0f, false, /*destroyOnComplete=*/true);
  world.Frames(PER_SECOND - 1, FRAME);
  EXPECT_NE(flyer.GetComponent<ParabolaMove>(), nullptr) << "kept for the whole flight";
  EXPECT_EQ(arrivals, 0);
  world.Frames(1, FRAME);
  EXPECT_EQ(arrivals, 1);
  world.Frames(1, FRAME);
  EXPECT_EQ(flyer.GetComponent<ParabolaMove>(), nullptr);
}

TEST_F(ParabolaMoveTest, ActionMayStartTheNextFlight) {
  engine::Object& second = world->CreateObject("Second");
  second.node().SetPosition({0, 0, 12});
  // The first flight asks for removal and the one started by its action does not. Reading the
  // position through move at the end relies on the later request replacing the earlier one. The
  // counts 1 and then 11 show that each action ran once, and the zero height makes the path
  // straight.
  move->Initialized(move->curve, target->ref(), 0.0f, 0.5f, false, true, [&] {
    ++arrivals;
    move->Initialized(move->curve, second.ref(), 0.0f, 0.5f, false, false, [&] { arrivals += 10; });
  });
  world.Frames(PER_SECOND / 2, FRAME);
  EXPECT_EQ(arrivals, 1);
  world.Frames(PER_SECOND / 2, FRAME);
  EXPECT_EQ(arrivals, 11);
  EXPECT_NEAR(engine::Distance(position(), {0, 0, 12}), 0.0f, 1e-5f);
}

TEST_F(ParabolaMoveTest, MissingEndPointDropsTheFlightWithAnError) {
  engine::LogCapture log;
  move->Initialized(move->curve, {}, 3.0f, 1.0f, false, false, [this] { ++arrivals; });
  // Sixteen frames cover the whole second the flight would have taken, so a late arrival would be
  // counted too.
  world.Frames(PER_SECOND, FRAME);
  EXPECT_FALSE(move->isFlying());
  EXPECT_EQ(arrivals, 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ParabolaMove \"Flyer\": endPoint holds no object"));
}

}  // namespace
