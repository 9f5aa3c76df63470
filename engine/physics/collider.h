#pragma once

#include <memory>

#include "engine/component.h"
#include "engine/math.h"

class btCollisionShape;

namespace engine {

class RigidBody;
class PhysicsWorld;
namespace detail {
struct PhysicsProxy;
}

// A shape on its object's node: solid, or a trigger volume that reports overlaps. It is in
// the physics world while it is enabled and its object is active. Without an enabled
// RigidBody on the same object it is static: it costs nothing at rest and follows its node
// only when the node has moved.
class Collider : public Component {
 public:
  // Colliders and bodies come before every other component, so that code running in the
  // creation step of a loaded scene or template (ground probes, placement) finds the scene's
  // colliders in the physics world.
  static constexpr int PHYSICS_EXECUTION_ORDER = -1000;

  Collider();
  ~Collider() override;

  int ExecutionOrder() const override { return PHYSICS_EXECUTION_ORDER; }

  // Offset of the shape in the node's local space (scaled with the node).
  Vec3 center() const { return center_; }
  void SetCenter(Vec3 center);
  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool isTrigger);

  // The enabled rigid body on the same object that moves this collider; null: static.
  RigidBody* attachedRigidBody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

  // The shape for the node's absolute world scale, centred on the origin.
  virtual std::unique_ptr<btCollisionShape> CreateShape(Vec3 worldScale) const = 0;
  // Shape fields call this after a change so the physics world rebuilds the shape.
  void ShapeChanged();

  Vec3 center_{};
  bool isTrigger_ = false;

 private:
  friend class PhysicsWorld;
  std::unique_ptr<detail::PhysicsProxy> proxy_;
};

}  // namespace engine
