/*
 * Keeps a body's settings and passes changes to the physics world. Drag and gravity go through
 * Changed to UpdateBody, while enabling, disabling or a kinematic switch rebuilds the object's
 * colliders. While primary_ is null, the drag, gravity and velocity setters only store their
 * value.
 */
#include "engine/physics/rigid_body.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_proxy.h"
#include "engine/physics/physics_world.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RigidBody);

void RigidBody::Describe(TypeBuilder<RigidBody>& t) {
  t.Field<&RigidBody::mass_>("mass")
      .Field<&RigidBody::drag_>("drag")
      .Field<&RigidBody::useGravity_>("useGravity")
      .Field<&RigidBody::isKinematic_>("isKinematic");
}

int RigidBody::ExecutionOrder() const { return Collider::PHYSICS_EXECUTION_ORDER; }

void RigidBody::SetDrag(float drag) {
  drag_ = std::max(drag, 0.0f);
  Changed();
}

void RigidBody::SetUseGravity(bool useGravity) {
  useGravity_ = useGravity;
  Changed();
}

void RigidBody::SetIsKinematic(bool isKinematic) {
  // An unchanged value returns early and spares a rebuild; on an inactive body only the flag
  // changes, and OnEnable rebuilds later.
  if (isKinematic_ == isKinematic) return;
  isKinematic_ = isKinematic;
  // Which collider the simulation moves changes: the object's colliders are rebuilt.
  if (isActiveAndEnabled()) world().physics().RebuildObject(object());
}

Vec3 RigidBody::velocity() const {
  // Bullet's value is read while a proxy exists, since the simulation changes it without going
  // through SetVelocity.
  if (primary_ != nullptr) return detail::FromBullet(primary_->rigid()->getLinearVelocity());
  return velocity_;
}

void RigidBody::SetVelocity(Vec3 velocity) {
  velocity_ = velocity;
  // For a proxy that is not simulated, only the stored copy changes.
  if (primary_ != nullptr && primary_->simulated) {
    primary_->rigid()->setLinearVelocity(detail::ToBullet(velocity));
  }
}

void RigidBody::OnEnable() { world().physics().RebuildObject(object()); }

void RigidBody::OnDisable() { world().physics().RebuildObject(object()); }

void RigidBody::Changed() {
  if (primary_ != nullptr) world().physics().UpdateBody(*this);
}

}  // namespace engine
