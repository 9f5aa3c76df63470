/*
 * Measures how far a collider reaches along z and where its middle lies, from its node's scale and
 * position. Node rotation is not taken into account in either result.
 */
#include "app/track_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/sphere_collider.h"

namespace emberchef {

float HalfDepthZ(const engine::Collider& collider) {
  const engine::Vec3 scale = collider.node().lossyScale();
  const float sz = std::abs(scale.z);
  if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&collider)) return box->size().z * 0.5f * sz;
  const float widest = std::max({std::abs(scale.x), std::abs(scale.y), sz});
  if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&collider)) return sphere->radius() * widest;
  // A capsule with direction 2 lies along z, so height 4 and radius 0.5 at scale 1 give 2; other
  // directions give 0.5.
  if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(&collider)) {
    const float along = capsule->direction() == 2 ? capsule->height() * 0.5f : capsule->radius();
    return std::max(along, capsule->radius()) * widest;
  }
  return 0.5f * sz;
}

float CentreZ(const engine::Collider& collider) {
  return collider.node().position().z + collider.center().z * collider.node().lossyScale().z;
}

}  // namespace emberchef
