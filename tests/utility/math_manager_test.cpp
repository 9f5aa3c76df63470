/*
 * Checks the helpers of MathManager against values worked out by hand. The angle, mean and random
 * tests use no world, while the fixture builds a headless world for helpers that read physics
 * settings, the main camera, the pointer or the UI. Those tests first set up the state a helper
 * reads, run a frame where pointer or objects have moved, and then compare the result. Results
 * that go through rounding are compared within a tolerance, and exact comparison is kept for
 * values that come out exactly.
 */
#include "utility/math_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/random.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_rect.h"
#include "headless_world.h"

namespace com::bramblewick::utility {
namespace {

using engine::Vec2;
using engine::Vec3;

// The tolerance is absolute and applies to each axis separately. A failure is reported at these
// lines, not at the caller, so loops need a SCOPED_TRACE to show which case failed.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- Pure arithmetic: a component outside any world needs nothing from it.

TEST(MathManagerAngles, WrapAndUnwrap) {
  // WrapAngle drops full turns and then folds only results above 180: 540 leaves 180, and 190
  // becomes -170, but -270 stays as it is. UnwrapAngle leaves angles from 0 up untouched, even
  // 540, and lifts negative ones: -90 becomes 270, while whole negative turns give 360, not 0.
  const MathManager math;
  const struct {
    float angle, wrapped, unwrapped;
  } cases[] = {
      {190, -170, 190}, {540, 180, 540},  {180, 180, 180},   {-270, -270, 90},
      {-90, -90, 270},  {-360, 0, 360},   {-720, 0, 360},    {45, 45, 45},
      {0, 0, 0},        {360, 0, 360},    {181, -179, 181},  {-45.5f, -45.5f, 314.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_FLOAT_EQ(math.WrapAngle(c.angle), c.wrapped);
    EXPECT_FLOAT_EQ(math.UnwrapAngle(c.angle), c.unwrapped);
  }
}

TEST(MathManagerCentroid, MeanOfVectors) {
  // An empty list gives the zero vector instead of a division by zero. In the last case the sums
  // (9, 0, 3) divided by three give (3, 0, 1).
  const MathManager math;
  const struct {
    std::vector<Vec3> vectors;
    Vec3 center;
  } cases[] = {
      {{}, {0, 0, 0}},
      {{{1, 2, 3}, {3, 4, 5}}, {2, 3, 4}},
      {{{-6, 0, 9}}, {-6, 0, 9}},
      {{{1, 1, 1}, {2, 2, 2}, {6, -3, 0}}, {3, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(math.CenterOfVectors(c.vectors), c.center);
  }
}

// Seeding again replays the same draws, so the helpers must take x, y and z in this order from the
// range -1 to 1. Another way of choosing a direction would fail here even if it gave unit vectors.
// The draws stand in separate statements because C++ does not fix the order in which function
// arguments are evaluated.
TEST(MathManagerRandom, DirectionsAreTheDrawsInAxisOrderNormalised) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    engine::Random::Seed(seed);
    const float x = engine::Random::Range(-1.0f, 1.0f);
    const float y = engine::Random::Range(-1.0f, 1.0f);
    const float z = engine::Random::Range(-1.0f, 1.0f);

    engine::Random::Seed(seed);
    Vec2 flat = MathManager::GetRandomDirection2D();
    const float flatLength = std::sqrt(x * x + y * y);
    ASSERT_NEAR(flat.x, x / flatLength, 1e-5f);
    ASSERT_NEAR(flat.y, y / flatLength, 1e-5f);

    engine::Random::Seed(seed);
    Vec3 space = MathManager::GetRandomDirection3D();
    const float spaceLength = std::sqrt(x * x + y * y + z * z);
    ExpectNear(space, {x / spaceLength, y / spaceLength, z / spaceLength}, 1e-5f);
    ASSERT_NEAR(space.Length(), 1.0f, 1e-5f);
  }
}

// ---- Functions that read the world: physics settings, the camera, the pointer, the UI.

class MathManagerTest : public ::testing::Test {
 protected:
  MathManagerTest() : math(world->CreateObject("MoxTools").AddComponent<MathManager>()) {}

  // The tag is what makes this the main camera for the pointer helpers.
  engine::Camera& AddMainCamera(Vec3 position, engine::Quat rotation) {
    engine::Object& o = world->CreateObject("Main Camera");
    o.SetTag(engine::Camera::MAIN_CAMERA_TAG);
    o.node().SetPosition(position);
    o.node().SetRotation(rotation);
    return o.AddComponent<engine::Camera>();
  }

  // The position is the middle of the box, so its top lies half the height above it: a box 4 high
  // at y = 2 ends at y = 4.
  engine::Object& AddBox(const char* name, Vec3 position, Vec3 size, int layer) {
    engine::Object& o = world->CreateObject(name);
    o.SetLayer(layer);
    o.node().SetPosition(position);
    o.AddComponent<engine::BoxCollider>().SetSize(size);
    return o;
  }

  // Points the pointer at the screen centre, which a camera looks at along its forward.
  void PointerAtCentre() {
    Vec2 size = world->screenSize();
    world->input().ReportMove({size.x / 2, size.y / 2});
    // The frame lets the world take in the move before a test asks for the pointer.
    world->Frame(0.02f);
  }

  // Must stay declared before math: members are initialised in declaration order, and math refers
  // to a component that this world creates and owns.
  utility_testing::HeadlessWorld world;
  MathManager& math;
};

TEST_F(MathManagerTest, CenterOfTransformIsTheMeanOfWorldPositions) {
  engine::Object& parent = world->CreateObject("parent");
  parent.node().SetPosition({10, 0, 0});
  engine::Object& a = world->CreateObject("a", &parent.node());
  a.node().SetLocalPosition({0, 4, 0});  // world (10, 4, 0)
  engine::Object& b = world->CreateObject("b");
  b.node().SetPosition({-2, 0, 6});
  std::vector<engine::Node*> nodes{&a.node(), &b.node()};
  // The world positions (10, 4, 0) and (-2, 0, 6) average to (4, 2, 3). Using the local position
  // of the child would give x = -1.
  ExpectNear(math.CenterOfTransform(nodes), {4, 2, 3}, 1e-5f);
}

TEST_F(MathManagerTest, ParabolaPointsFollowTheSubStepsOfThePhysicsSettings) {
  world->time().SetFixedDeltaTime(0.02f);
  world->physics().SetDefaultSolverVelocityIterations(1);
  world->physics().SetGravity({0, -10, 0});
  engine::RigidBody& body = world->CreateObject("ball").AddComponent<engine::RigidBody>();

  EXPECT_TRUE(math.GetParabolaPoints(body, {}, {1, 0, 0}, 0).empty());
  // The move per step is 0.02 along x, and gravity adds -10 x 0.02 x 0.02 = -0.004 to it before
  // the point advances. The heights are therefore -0.004, then -0.004 - 0.008 = -0.012. The start
  // itself is not among the points.
  std::vector<Vec3> points = math.GetParabolaPoints(body, {0, 0, 0}, {1, 0, 0}, 2);
  ASSERT_EQ(points.size(), 2u);
  ExpectNear(points[0], {0.02f, -0.004f, 0}, 1e-6f);
  ExpectNear(points[1], {0.04f, -0.012f, 0}, 1e-6f);

  // Drag damps each sub-step; more solver iterations make the sub-steps shorter.
  body.SetDrag(5);
  world->physics().SetDefaultSolverVelocityIterations(2);
  points = math.GetParabolaPoints(body, {1, 1, 1}, {0, 0, 2}, 1);
  ASSERT_EQ(points.size(), 1u);
  // sub-step 0.01, drag factor 0.95, gravity step -0.001: move (0, -0.001, 0.02) x 0.95.
  ExpectNear(points[0], {1, 1 - 0.00095f, 1 + 0.019f}, 1e-6f);
}

TEST_F(MathManagerTest, LaunchVelocityAndForceReachTheTarget) {
  world->physics().SetGravity({0, -9.81f, 0});
  world->time().SetFixedDeltaTime(0.02f);
  const struct {
    Vec3 start, end;
    float angle;
    Vec3 velocity;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 45, {7.0036f, 7.0036f, 0}},
      {{0, 0, 0}, {10, 2, 0}, 45, {7.6720f, 7.6720f, 0}},
      {{5, 1, 5}, {5, 1, 15}, 45, {0, 7.0036f, 7.0036f}},  // only the offset matters
  };
  for (const auto& c : cases) {
    Vec3 v = math.GetVelocityForThisPoint(c.start, c.end, c.angle);
    ExpectNear(v, c.velocity, 1e-3f);
    // This is the force that brings a mass of 2 to velocity v within one fixed step: v x 2 / 0.02,
    // a hundred times v. With values around 700 the tolerance is wider than for the velocity.
    ExpectNear(math.GetForceForThisPoint(c.start, c.end, c.angle, 2), v * 2 / 0.02f, 1e-2f);
  }
  // On level ground at 45 degrees the speed is the square root of 10 x 9.81, about 9.9045, which
  // splits into 7.0036 along and 7.0036 up.
  EXPECT_NEAR(math.GetVelocityForThisPoint({}, {10, 0, 0}, 45).Length(), 9.9045f, 1e-3f);

  // The length of gravity counts, not its y.
  world->physics().SetGravity({0, 0, -9.81f});
  ExpectNear(math.GetVelocityForThisPoint({}, {10, 0, 0}, 45), {7.0036f, 7.0036f, 0}, 1e-3f);
}

TEST_F(MathManagerTest, TouchOnTheGroundPlane) {
  // Looking straight down from 10 units up: the screen centre is the point below.
  AddMainCamera({3, 10, 4}, engine::Quat::Euler({90, 0, 0}));
  PointerAtCentre();
  ExpectNear(math.GetWorldTouchPosition(), {3, 0, 4}, 1e-3f);
  // The direction runs from the given point to the touch point: (3, 0, 4) minus (3, 0, 0), brought
  // to length 1.
  ExpectNear(math.GetDirectionToPosition({3, 0, 0}), {0, 0, 1}, 1e-3f);
}

// From a camera above the ground, a ray that rises does not meet the plane y = 0, and the result
// is then the zero vector. In the first case the pointer is at y = 1440, above the middle at 960.
TEST_F(MathManagerTest, TouchAboveTheHorizonGivesTheOrigin) {
  const struct {
    const char* name;
    engine::Quat rotation;
    float pointerY;  // of the screen height
  } cases[] = {
      {"level camera, pointer in the upper half", engine::Quat::Identity(), 0.75f},
      {"camera looking up", engine::Quat::Euler({-30, 0, 0}), 0.5f},
  };
  engine::Camera& camera = AddMainCamera({0, 5, 0}, engine::Quat::Identity());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera.node().SetRotation(c.rotation);
    world->input().ReportMove({540, 1920 * c.pointerY});
    world->Frame(0.02f);
    EXPECT_EQ(math.GetWorldTouchPosition(), (Vec3{0, 0, 0}));
  }
}

TEST_F(MathManagerTest, TouchOnTheCollidersOfAnObjectsLayer) {
  AddMainCamera({0, 20, 0}, engine::Quat::Euler({90, 0, 0}));
  engine::Object& target = AddBox("target", {0, 2, 0}, {4, 4, 4}, 12);
  engine::Object& nearer = AddBox("nearer", {0, 10, 0}, {4, 1, 4}, 9);  // another layer, above
  PointerAtCentre();
  // The ray comes straight down from y = 20 and passes through the nearer box first. That box is
  // on layer 9, so asking for the target on layer 12 gives the target's top at y = 4.
  ExpectNear(math.GetWorldTouchPosition(target), {0, 4, 0}, 1e-3f);

  target.node().SetPosition({50, 2, 0});  // out from under the pointer: its own position
  world->Frame(0.02f);
  // With nothing of its layer under the pointer, the result is the target's node position, y = 2,
  // not its top. The next check shows that the pointer still finds the other box at 10 + 0.5.
  EXPECT_EQ(math.GetWorldTouchPosition(target), (Vec3{50, 2, 0}));
  ExpectNear(math.GetWorldTouchPosition(nearer), {0, 10.5f, 0}, 1e-3f);
}

// Without a camera the two overloads fall back differently, to the origin and to the target's own
// position. Each logs exactly one error, and the capture starts after the setup so that only these
// calls are counted.
TEST_F(MathManagerTest, PointerFunctionsWithoutCameraSayWhy) {
  engine::Object& target = AddBox("target", {1, 2, 3}, {1, 1, 1}, 0);
  engine::LogCapture log;
  EXPECT_EQ(math.GetWorldTouchPosition(), (Vec3{}));
  EXPECT_EQ(math.GetWorldTouchPosition(target), (Vec3{1, 2, 3}));
  ASSERT_EQ(log.lines().size(), 2u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.level, engine::LogLevel::Error);
    EXPECT_NE(line.text.find("GetWorldTouchPosition: there is no main camera"), std::string::npos);
  }
}

TEST_F(MathManagerTest, PointerOverUiElement) {
  engine::Object& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<engine::UiCanvas>();
  engine::Object& button = world->CreateObject("Button", &canvas.node());
  engine::UiRect& rect = button.AddComponent<engine::UiRect>();
  // Anchored in the middle, the 200 by 200 button lies under the centred pointer, while (10, 10)
  // near the corner is far outside it. The canvas alone must not count as a hit there.
  rect.SetAnchor(Vec2{0.5f, 0.5f});
  rect.SetSize({200, 200});
  button.AddComponent<engine::UiImage>();

  PointerAtCentre();
  EXPECT_TRUE(math.IsPointerOverUI());
  world->input().ReportMove({10, 10});
  world->Frame(0.02f);
  EXPECT_FALSE(math.IsPointerOverUI());
}

}  // namespace
}  // namespace com::bramblewick::utility
