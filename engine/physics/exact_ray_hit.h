#pragma once

// Internal to the physics system: where a ray meets a collider's shape, exactly.

#include <optional>

#include "engine/math.h"

class btCollisionObject;
class btVector3;

namespace engine::detail {

struct ShapeRayHit {
  double distance = 0;  // along the ray, in world units
  Vec3 point;
  Vec3 normal;  // unit, pointing out of the shape
};

// The first point within `maxDistance` where the ray from `origin` along `direction` (any
// length above zero) enters the object's shape at its world transform. Boxes, spheres and capsules
// are solved in closed form in the shape's frame (Bullet's convex ray test lands up to
// centimetres off a long box); other shapes use Bullet's own test. A ray that starts inside
// a shape does not hit it.
std::optional<ShapeRayHit> ExactRayHit(btCollisionObject& object, const btVector3& origin, const btVector3& direction,
                                       float maxDistance);

}  // namespace engine::detail
