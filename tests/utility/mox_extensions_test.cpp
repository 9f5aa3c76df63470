/*
 * Holds the vector and node helpers of MoxExtensions to small positions worked out by hand. The
 * plain vector cases need no world, while the node and ground cases share a fixture that gives
 * each test its own headless world. At and Box fill that world with named objects, which the
 * helpers then measure, compare or probe.
 */
#include "utility/mox_extensions.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/box_collider.h"
#include "framework/constant_manager.h"
#include "headless_world.h"

namespace {

using engine::Node;
using engine::Vec3;

TEST(MoxExtensions, ModifyThisVectorAddsComponentwise) {
  const struct {
    Vec3 value, add, sum;
  } cases[] = {
      {{1, 2, 3}, {0, 0, 5}, {1, 2, 8}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{-1, 4, 2}, {1, -4, -2}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Both overloads are held to the same sum. Small whole numbers add exactly in floats, so no
    // tolerance is needed.
    EXPECT_EQ(MoxExtensions::ModifyThisVector(c.value, c.add.x, c.add.y, c.add.z), c.sum);
    EXPECT_EQ(MoxExtensions::ModifyThisVector(c.value, c.add), c.sum);
  }
}

TEST(MoxExtensions, DistanceFromVectors) {
  EXPECT_FLOAT_EQ(MoxExtensions::DistanceFrom(Vec3{0, 0, 0}, Vec3{3, 4, 0}), 5);
  EXPECT_FLOAT_EQ(MoxExtensions::DistanceFrom(Vec3{1, 1, 1}, Vec3{1, 1, 1}), 0);
}

class MoxExtensionsTest : public ::testing::Test {
 protected:
  Node& At(const char* name, Vec3 position) {
    engine::Object& o = world->CreateObject(name);
    o.node().SetPosition(position);
    return o.node();
  }
  // The position is the box's centre and the size its full extent: centre y = -1 with height 2
  // puts the top at -1 + 2 / 2 = 0.
  engine::Object& Box(const char* name, Vec3 position, Vec3 size, int layer) {
    engine::Object& o = world->CreateObject(name);
    o.SetLayer(layer);
    o.node().SetPosition(position);
    o.AddComponent<engine::BoxCollider>().SetSize(size);
    return o;
  }
  utility_testing::HeadlessWorld world;
};

TEST_F(MoxExtensionsTest, DistanceFromNodesUsesWorldPositions) {
  Node& parent = At("parent", {10, 0, 0});
  engine::Object& child = world->CreateObject("child", &parent);
  child.node().SetLocalPosition({0, 3, 0});
  // The child's world position is (10, 0, 0) + (0, 3, 0) = (10, 3, 0), which is 4 away from this
  // node. Measuring from its local position would give about 10.8.
  Node& other = At("other", {10, 3, 4});
  EXPECT_FLOAT_EQ(MoxExtensions::DistanceFrom(child.node(), other), 4);
}

TEST_F(MoxExtensionsTest, ClosestTransformIsTheEarliestOfTheNearest) {
  Node& self = At("self", {0, 0, 0});
  Node& far = At("far", {10, 0, 0});
  Node& tieFirst = At("tieFirst", {0, 2, 0});
  Node& tieSecond = At("tieSecond", {0, -2, 0});
  std::vector<Node*> list{&far, &tieFirst, &tieSecond};
  EXPECT_EQ(MoxExtensions::GetClosestTransform(self, list), &tieFirst);
  std::vector<Node*> reversed{&tieSecond, &tieFirst, &far};
  EXPECT_EQ(MoxExtensions::GetClosestTransform(self, reversed), &tieSecond);
  EXPECT_EQ(reversed.front(), &tieSecond);  // the list itself is left alone
  // An empty list has no nearest node, so callers must be ready for null.
  EXPECT_EQ(MoxExtensions::GetClosestTransform(self, {}), nullptr);
}

TEST_F(MoxExtensionsTest, GroundHitPointFindsTheGroundLayerOnly) {
  Box("ground", {0, -1, 0}, {100, 2, 100}, ConstantManager::GROUND_LAYER);   // top at y = 0
  Box("crate", {5, 1, 0}, {2, 2, 2}, ConstantManager::PICKUPS_LAYER);        // not ground
  Box("ledge", {-5, 203, 0}, {2, 2, 2}, ConstantManager::GROUND_LAYER);      // top at y = 204
  Box("too high", {20, 600, 0}, {2, 2, 2}, ConstantManager::GROUND_LAYER);   // above the probe
  world->Frame(0.02f);

  // A hit may lie above the starting point: from y = 0.5 the ledge's top at 204 is found, so the
  // probe begins well above the node. The box at y = 600 is out of its reach, which leaves the
  // ground at 0. At x = 500 there is no ground, since it spans -50 to 50, and the node's own
  // position comes back.
  const struct {
    const char* name;
    Vec3 from;
    Vec3 hit;
  } cases[] = {
      {"above the ground", {3, 7, 3}, {3, 0, 3}},
      {"below the ground's top", {3, -0.5f, 3}, {3, 0, 3}},
      {"over a crate of another layer", {5, 10, 0}, {5, 0, 0}},
      {"under a ground ledge within the probe", {-5, 0.5f, 0}, {-5, 204, 0}},
      {"nothing below", {500, 3, 500}, {500, 3, 500}},
      {"ledge too far above", {20, 0.5f, 0}, {20, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 hit = MoxExtensions::GetGroundHitPoint(At(c.name, c.from));
    // Hits on boxes come back within a centimetre over the probe's length.
    EXPECT_NEAR(hit.x, c.hit.x, 1e-2f);
    EXPECT_NEAR(hit.y, c.hit.y, 1e-2f);
    EXPECT_NEAR(hit.z, c.hit.z, 1e-2f);
  }
}

}  // namespace
