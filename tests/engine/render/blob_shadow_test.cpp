/*
 * Checks boxes measured from a mesh and carried through a transform, and the blob shadow worked
 * out from such a box, the height of the ground plane and a strength. The shadow is an optional: a
 * box that reaches below the plane, is flat or floats far too high gets none.
 */
#include "engine/render/blob_shadow.h"

#include <gtest/gtest.h>

#include "engine/render/bounds.h"
#include "engine/render/mesh_primitives.h"

namespace engine {
namespace {

TEST(Bounds, FollowMeshesThroughScaleRotationAndTranslation) {
  const Bounds unit = MeshBounds(*MakePrimitiveMesh("box"));
  EXPECT_EQ(unit.min, (Vec3{-0.5f, -0.5f, -0.5f}));
  // Scale (2, 4, 1) makes the half extents 1, 2 and 0.5; around (1, 2, 3) that gives (0, 0, 2.5)
  // to (2, 4, 3.5).
  const Bounds moved = TransformBounds(unit, Mat4::Trs({1, 2, 3}, Quat::Identity(), {2, 4, 1}));
  EXPECT_EQ(moved.min, (Vec3{0, 0, 2.5f}));
  EXPECT_EQ(moved.max, (Vec3{2, 4, 3.5f}));
  // A unit square turned 45 degrees spans its diagonal, sqrt(2), along x; y is the turning axis
  // and stays 1.
  const Bounds turned = TransformBounds(unit, Mat4::Trs({}, Quat::Euler({0, 45, 0}), {1, 1, 1}));
  EXPECT_NEAR(turned.size().x, std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(turned.size().y, 1.0f, 1e-4f);
  EXPECT_EQ(MeshBounds(Mesh{}).size(), Vec3{});
}

TEST(BlobShadow, LiesUnderObjectsAboveTheGroundAndFadesWithHeight) {
  const float plane = 0.5f;
  const struct {
    const char* name;
    Bounds bounds;
    bool expected;
  } cases[] = {
      {"resting on the ground", {{-1, 0.5f, -1}, {1, 1.5f, 1}}, true},
      {"a little above it", {{-1, 1.5f, -1}, {1, 2.5f, 1}}, true},
      {"the ground itself, reaching below", {{-10, -0.5f, -10}, {10, 0.5f, 10}}, false},
      {"sunk into it", {{-1, 0, -1}, {1, 1, 1}}, false},
      {"flat", {{-1, 1, -1}, {1, 1, 1}}, false},
      {"far too high", {{-0.1f, 50, -0.1f}, {0.1f, 50.2f, 0.1f}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlobShadowFor(c.bounds, plane, 0.5f).has_value(), c.expected) << c.name;
  }

  // Both boxes are 2 by 2 seen from above, so the differences below come from height alone: the
  // raised one starts at 1.5, one unit over the plane.
  const auto resting = BlobShadowFor(cases[0].bounds, plane, 0.5f);
  const auto raised = BlobShadowFor(cases[1].bounds, plane, 0.5f);
  ASSERT_TRUE(resting && raised);
  EXPECT_NEAR(resting->center.y, plane, 0.05f);
  EXPECT_GT(resting->center.y, plane) << "just above the ground, never inside it";
  EXPECT_FLOAT_EQ(resting->opacity, 0.5f);
  EXPECT_GT(resting->radius, 1.0f);
  EXPECT_LT(raised->opacity, resting->opacity);
  EXPECT_LT(raised->radius, resting->radius);
  EXPECT_FALSE(BlobShadowFor(cases[0].bounds, plane, 0.0f).has_value()) << "no strength, no blob";
}

}  // namespace
}  // namespace engine
