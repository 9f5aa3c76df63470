#pragma once

#include <optional>

#include "engine/math.h"

namespace engine {

// A half line: screen picks, physics casts, ground-plane hits.
struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length when made by the engine

  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Distance along the ray to the plane through planePoint with the given normal; nothing when
// the ray runs parallel to the plane or points away from it.
std::optional<float> RayPlane(const Ray& ray, Vec3 planeNormal, Vec3 planePoint);

}  // namespace engine
