/*
 * Builds the Bullet sphere for a collider from its radius and the node's scale, and reports radius
 * changes through ShapeChanged.
 */
#include "engine/physics/sphere_collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_proxy.h"
#include "engine/type_registry.h"

namespace engine {

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  t.Field<&SphereCollider::center_>("center")
      .Field<&SphereCollider::radius_>("radius")
      .Field<&SphereCollider::isTrigger_>("isTrigger");
}

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(Vec3 worldScale) const {
  float scale = std::max({worldScale.x, worldScale.y, worldScale.z});
  // Radius -0.5 at scale (1, 2, 3) gives 0.5 x 3 = 1.5; a zero radius gives 1e-4, so the sphere
  // never has zero size.
  return std::make_unique<btSphereShape>(std::max(std::fabs(radius_) * scale, 1e-4f));
}

}  // namespace engine
