/*
 * Runs a follower against a movable target in fixed physics steps and checks where it ends up and
 * which way it faces. Every behaviour test sets the switches and fields it needs, moves the
 * target, calls Step, and then reads the follower's node. Position and rotation are separate parts
 * with separate switches, and each axis has its own rule for the directions it accepts. Two
 * parameterized suites cover those axis rules and the share of a turn left after one step.
 */
#include "gameplay/target_follower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::Vec3;

// Used both as the fixed step and as the frame length, so that one Step() call runs one physics
// step and step counts in the tests are exact.
constexpr float STEP = 0.02f;

class TargetFollowerTest : public ::testing::Test {
 protected:
  TargetFollowerTest() {
    world->time().SetFixedDeltaTime(STEP);
    target = &world->CreateObject("Target");
    follower = &world->CreateObject("Camera").AddComponent<TargetFollower>();
    // Both references point at the same object, but neither part is switched on here; each test
    // enables the one it checks.
    follower->followTarget = target->ref();
    follower->lookTarget = target->ref();
    // With this value 100 steps bring a gap of 10 to within 1e-3, which the tests that wait for
    // the follower to arrive rely on.
    follower->followSmoothness = 0.1f;
  }

  // One frame of one physics step.
  void Step() { world->Frame(STEP); }
  engine::Node& self() { return follower->node(); }

  spine_testing::SpineWorld world;
  engine::Object* target = nullptr;
  TargetFollower* follower = nullptr;
};

TEST_F(TargetFollowerTest, PublishesItsSceneDataFields) {
  // Compared as an ordered list, so adding, renaming or reordering a registered field fails here.
  EXPECT_EQ(gameplay_testing::RegisteredFields("TargetFollower"),
            (std::vector<std::string>{"followTarget", "lookTarget", "follow", "followSmoothness", "followOffset",
                                      "followX", "followY", "followZ", "lookAtTarget", "lookSmoothness",
                                      "lookOffset", "lookX", "lookY", "lookZ"}));
}

// The follower starts at 0 on every axis, so an accepted direction ends at the target's coordinate
// and a refused one stays at 0. ONLY_POSITIVE with a target at -10 therefore expects 0.
struct AxisCase {
  const char* name;
  AcceptedValueType accepted;
  // The target's coordinate on every axis, and where the limited axis ends up.
  float target;
  float expected;
};

class TargetFollowerAxisTest : public TargetFollowerTest, public ::testing::WithParamInterface<AxisCase> {};

// Each axis reads its own field: the limited axis keeps to its rule while the others, accepting
// both ways, follow the same move.
TEST_P(TargetFollowerAxisTest, AxisTakesOnlyTheMovesItAccepts) {
  const AxisCase& c = GetParam();
  follower->follow = true;
  // Member pointers let one loop limit x, y and z in turn, which shows up an axis that reads
  // another axis's field.
  AcceptedValueType TargetFollower::*const axes[] = {&TargetFollower::followX, &TargetFollower::followY,
                                                      &TargetFollower::followZ};
  for (int limited = 0; limited < 3; ++limited) {
    // Each round must start from the origin. In NoneAhead the first round ends at (0, 10, 10), and
    // without this reset the second round would find y at 10 where it expects 0.
    self().SetPosition({0, 0, 0});
    for (int axis = 0; axis < 3; ++axis) {
      follower->*axes[axis] = axis == limited ? c.accepted : AcceptedValueType::BOTH;
    }
    // All coordinates are equal, so only the rule can make an axis differ: PositiveBehind with y
    // limited must end at (-10, 0, -10).
    target->node().SetPosition({c.target, c.target, c.target});
    for (int i = 0; i < 100; ++i) Step();
    const Vec3 at = self().position();
    const float coordinates[] = {at.x, at.y, at.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(coordinates[axis], axis == limited ? c.expected : c.target, 1e-3f)
          << "axis " << axis << " with axis " << limited << " limited";
    }
  }
}

// Every rule is tried with the target on both sides of the start. The function at the end takes
// each test's name from the case instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, TargetFollowerAxisTest,
                         ::testing::Values(AxisCase{"BothAhead", AcceptedValueType::BOTH, 10, 10},
                                           AxisCase{"BothBehind", AcceptedValueType::BOTH, -10, -10},
                                           AxisCase{"PositiveAhead", AcceptedValueType::ONLY_POSITIVE, 10, 10},
                                           AxisCase{"PositiveBehind", AcceptedValueType::ONLY_POSITIVE, -10, 0},
                                           AxisCase{"NegativeAhead", AcceptedValueType::ONLY_NEGETIVE, 10, 0},
                                           AxisCase{"NegativeBehind", AcceptedValueType::ONLY_NEGETIVE, -10, -10},
                                           AxisCase{"NoneAhead", AcceptedValueType::NONE, 10, 0},
                                           AxisCase{"NoneBehind", AcceptedValueType::NONE, -10, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargetFollowerTest, HeightNeverChangesWithYNoneWhileTheOtherAxesFollow) {
  follower->follow = true;
  follower->followY = AcceptedValueType::NONE;
  // The height goal runs from 4 to 16 here, the offset of 4 plus a target height of 0 to 12, so it
  // never equals the starting 1.5 and any following on y would show.
  follower->followOffset = {0, 4, -6};
  self().SetPosition({0, 1.5f, 0});
  for (int i = 0; i < 60; ++i) {
    target->node().SetPosition({static_cast<float>(i % 7), 3.0f * static_cast<float>(i % 5), 0.2f * static_cast<float>(i)});
    Step();
    // Compared exactly, because a refused axis must keep its value rather than come close to it.
    ASSERT_EQ(self().position().y, 1.5f) << "step " << i;
  }
  // In the last step the z goal is 0.2 * 59 - 6 = 5.8, so z must have passed its start although
  // the first goals lie behind it.
  EXPECT_GT(self().position().z, 0.0f) << "z still follows";
}

TEST_F(TargetFollowerTest, ZOnlyPositiveNeverMovesBackWhenTheTargetDoes) {
  follower->follow = true;
  follower->followZ = AcceptedValueType::ONLY_POSITIVE;
  float previous = self().position().z;
  // The target peaks at 10 when i is 50, is back at 0 when i is 75 and ends at -17.6, so well over
  // half of the steps pull backwards.
  for (int i = 0; i < 120; ++i) {
    // Ahead for a second, then back behind the start.
    float z = i < 50 ? 0.2f * static_cast<float>(i) : 10.0f - 0.4f * static_cast<float>(i - 50);
    target->node().SetPosition({0, 0, z});
    Step();
    ASSERT_GE(self().position().z, previous) << "step " << i;
    previous = self().position().z;
  }
  // A follower that never moved would also satisfy the check in the loop; this one rules that out.
  EXPECT_GT(previous, 5.0f);
}

TEST_F(TargetFollowerTest, FollowsTheTargetPlusTheOffset) {
  follower->follow = true;
  follower->followOffset = {1, 2, -3};
  target->node().SetPosition({4, 0, 8});
  // The goal is the sum of target and offset on each axis: 4 + 1, 0 + 2 and 8 - 3, which gives (5,
  // 2, 5).
  for (int i = 0; i < 100; ++i) Step();
  Vec3 p = self().position();
  EXPECT_NEAR(p.x, 5, 1e-3f);
  EXPECT_NEAR(p.y, 2, 1e-3f);
  EXPECT_NEAR(p.z, 5, 1e-3f);
}

// The smoothness is the fraction of the angle that remains after a step: 90 degrees at 0.25 leaves
// 22.5, at 0 leaves nothing, and at 1 leaves all of it.
struct LookCase {
  const char* name;
  float smoothness;
  // Degrees left between the rotation and the facing rotation after one step, from 90.
  float angleLeft;
};

class TargetFollowerLookTest : public TargetFollowerTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(TargetFollowerLookTest, EachStepLeavesTheGivenFractionOfTheTurn) {
  const LookCase& c = GetParam();
  follower->lookAtTarget = true;
  follower->lookSmoothness = c.smoothness;
  target->node().SetPosition({5, 0, 0});
  const engine::Quat facing = engine::Quat::LookRotation({1, 0, 0});
  // Checks the starting point that the expected angles assume: the follower at the origin has to
  // turn a full 90 degrees to face a target on +x.
  ASSERT_NEAR(engine::Angle(self().rotation(), facing), 90.0f, 1e-3f);
  Step();
  EXPECT_NEAR(engine::Angle(self().rotation(), facing), c.angleLeft, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetFollowerLookTest,
                         ::testing::Values(LookCase{"FacesAtOnce", 0.0f, 0.0f}, LookCase{"Quarter", 0.25f, 22.5f},
                                           LookCase{"NeverTurns", 1.0f, 90.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargetFollowerTest, SmoothnessZeroFacesAMovingLookPointAfterEveryStep) {
  follower->lookAtTarget = true;
  follower->lookOffset = {0, 1, 0};
  for (int i = 0; i < 20; ++i) {
    target->node().SetPosition({static_cast<float>(i) - 10.0f, 0, 5});
    Step();
    // The direction is taken from the target plus lookOffset, one unit above the target. Following
    // is off, so only the target's x, from -10 to 9, changes it.
    Vec3 toLook = (target->node().position() + follower->lookOffset - self().position()).Normalized();
    // A dot product of 1 between unit vectors means they point the same way.
    ASSERT_NEAR(engine::Dot(self().forward(), toLook), 1.0f, 1e-4f) << "step " << i;
  }
}

TEST_F(TargetFollowerTest, SwitchedOffPartsDoNothing) {
  self().SetPosition({1, 2, 3});
  target->node().SetPosition({9, 9, 9});
  // Taken before the steps and compared exactly afterwards, so even a tiny turn towards the target
  // would fail.
  const engine::Quat rotation = self().rotation();
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(self().position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(self().rotation(), rotation);
}

TEST_F(TargetFollowerTest, EachMissingTargetIsReportedOnceAndSkipped) {
  // Captures from before the first step, since the errors are expected while stepping.
  engine::LogCapture log;
  follower->follow = true;
  follower->followTarget = {};
  follower->lookAtTarget = true;
  follower->lookTarget = {};
  self().SetPosition({1, 2, 3});
  const engine::Quat rotation = self().rotation();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(self().position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(self().rotation(), rotation);
  // Five steps with two empty references give two lines, not ten: each field is reported the first
  // time and then skipped silently.
  EXPECT_EQ(log.lines().size(), 2u);
  for (const char* field : {"followTarget", "lookTarget"}) {
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, std::string("TargetFollower \"Camera\": ") + field +
                                                          " holds no object"))
        << field;
  }
}

}  // namespace
