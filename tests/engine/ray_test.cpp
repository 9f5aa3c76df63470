/*
 * Casts rays at planes, each given by a normal and a point on it, and checks the optional distance
 * that comes back. A ray that points away or runs parallel gives no hit, while one that starts on
 * the plane hits at distance 0.
 */
#include "engine/ray.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(RayPlane, MeetsAPlaneInFrontAndMissesOneBehindOrAlongside) {
  const Vec3 up = Vec3::Up();
  // The slanted ray falls 3 at 45 degrees, so it travels 3 * sqrt(2), about 4.24; its direction is
  // normalized so that the distance is a length.
  const struct {
    const char* name;
    Ray ray;
    std::optional<float> distance;
  } cases[] = {
      {"straight down from 10 above", {{0, 10, 0}, {0, -1, 0}}, 10.0f},
      {"slanted down", {{0, 3, 0}, Vec3{0, -1, 1}.Normalized()}, 3.0f * std::sqrt(2.0f)},
      {"from below, upward", {{1, -2, 1}, {0, 1, 0}}, 2.0f},
      {"pointing away", {{0, 10, 0}, {0, 1, 0}}, std::nullopt},
      {"parallel", {{0, 10, 0}, {1, 0, 0}}, std::nullopt},
      {"starting on the plane", {{5, 0, 5}, {0, -1, 0}}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<float> hit = RayPlane(c.ray, up, Vec3::Zero());
    ASSERT_EQ(hit.has_value(), c.distance.has_value());
    if (hit) {
      EXPECT_NEAR(*hit, *c.distance, 1e-5f);
      EXPECT_NEAR(c.ray.GetPoint(*hit).y, 0.0f, 1e-5f);
    }
  }
}

TEST(RayPlane, PlaneNeedNotPassThroughTheOrigin) {
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  // With this normal only the point's z counts: the plane is z = 4.
  const std::optional<float> hit = RayPlane(ray, Vec3{0, 0, -1}, {7, 7, 4});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(*hit, 4.0f, 1e-5f);
}

}  // namespace
}  // namespace engine
