/*
 * Finds where a ray meets a plane by dividing two projections onto the plane's normal.
 */
#include "engine/ray.h"

#include <cmath>

namespace engine {

std::optional<float> RayPlane(const Ray& ray, Vec3 planeNormal, Vec3 planePoint) {
  const float facing = Dot(ray.direction, planeNormal);
  if (std::fabs(facing) < 1e-8f) return std::nullopt;
  const float distance = Dot(planePoint - ray.origin, planeNormal) / facing;
  // Dividing by a small facing can overflow to infinity, which is refused along with NaN and hits
  // behind the origin.
  if (!(distance >= 0.0f) || !std::isfinite(distance)) return std::nullopt;
  return distance;
}

}  // namespace engine
