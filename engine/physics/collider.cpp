#include "engine/physics/collider.h"

#include "engine/object.h"
#include "engine/physics/physics_proxy.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace engine {

Collider::Collider() = default;

Collider::~Collider() {
  // Never in the physics world past OnDisable; kept so a missed path cannot leave Bullet
  // pointing at freed memory.
  if (proxy_ != nullptr) world().physics().Unregister(*this);
}

void Collider::SetCenter(Vec3 center) {
  center_ = center;
  if (proxy_ != nullptr) world().physics().RequestSync(*this, false);
}

void Collider::SetIsTrigger(bool isTrigger) {
  if (isTrigger_ == isTrigger) return;
  isTrigger_ = isTrigger;
  if (proxy_ != nullptr) world().physics().UpdateTrigger(*this);
}

RigidBody* Collider::attachedRigidBody() const { return proxy_ != nullptr ? proxy_->body : nullptr; }

void Collider::OnEnable() { world().physics().Add(*this); }

void Collider::OnDisable() { world().physics().Remove(*this); }

void Collider::ShapeChanged() {
  if (proxy_ != nullptr) world().physics().RequestSync(*this, true);
}

}  // namespace engine
