/*
 * Turns a capsule's radius, full height and axis into a Bullet capsule sized for the node's world
 * scale. The setters store a value and call ShapeChanged, so that a collider already in the
 * physics world gets its shape rebuilt.
 */
#include "engine/physics/capsule_collider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics/physics_proxy.h"
#include "engine/type_registry.h"

namespace engine {

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  t.Field<&CapsuleCollider::center_>("center")
      .Field<&CapsuleCollider::radius_>("radius")
      .Field<&CapsuleCollider::height_>("height")
      .Field<&CapsuleCollider::direction_>("direction")
      .Field<&CapsuleCollider::isTrigger_>("isTrigger");
}

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
  if (direction < 0 || direction > 2) {
    Log::Error("CapsuleCollider on \"" + name() + "\": direction " + std::to_string(direction) +
               "; expected 0 (x), 1 (y) or 2 (z)");
    return;
  }
  direction_ = direction;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(Vec3 worldScale) const {
  int axis = direction_;
  // Describe exposes direction_ itself, so a value can get here without passing the check in
  // SetDirection.
  if (axis < 0 || axis > 2) {
    Log::Warning("CapsuleCollider on \"" + name() + "\": direction " + std::to_string(axis) +
                 " is not 0 (x), 1 (y) or 2 (z); using 1 (y)");
    axis = 1;
  }
  const float scales[3] = {worldScale.x, worldScale.y, worldScale.z};
  float along = scales[axis];
  // A capsule's cross-section stays round, so the larger of the two other scales sets the radius.
  // With the default fields and scale (2, 3, 1), across is 2 and the radius 1; the height becomes
  // 6, which leaves 4 for the straight part.
  float across = std::max(scales[(axis + 1) % 3], scales[(axis + 2) % 3]);
  float radius = std::max(std::fabs(radius_) * across, 1e-4f);
  // Bullet's height is the straight part between the two caps.
  float straight = std::max(std::fabs(height_) * along - 2 * radius, 0.0f);
  switch (axis) {
    case 0: return std::make_unique<btCapsuleShapeX>(radius, straight);
    case 2: return std::make_unique<btCapsuleShapeZ>(radius, straight);
    default: return std::make_unique<btCapsuleShape>(radius, straight);
  }
}

}  // namespace engine
