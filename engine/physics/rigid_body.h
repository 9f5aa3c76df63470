#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

template <class T>
class TypeBuilder;
class PhysicsWorld;
namespace detail {
struct PhysicsProxy;
}

// Makes the colliders on its object movable. Kinematic: they follow the node as code moves
// it. Dynamic: the simulation moves the node (gravity, drag, contacts); a dynamic body is
// simulated with its first collider, and further colliders on the object follow the node.
class RigidBody : public Component {
 public:
  static void Describe(TypeBuilder<RigidBody>& t);

  // With the colliders, before every other component (see Collider).
  int ExecutionOrder() const override;

  float mass() const { return mass_; }
  // Linear drag: each step the velocity is multiplied by 1 - step x drag (never below 0).
  float drag() const { return drag_; }
  void SetDrag(float drag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool useGravity);
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool isKinematic);

  // World units per second. A kinematic body reports how its node moved in the last step;
  // setting the velocity of a kinematic body keeps it for when it turns dynamic.
  Vec3 velocity() const;
  void SetVelocity(Vec3 velocity);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  void Changed();

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  Vec3 velocity_{};
  detail::PhysicsProxy* primary_ = nullptr;  // the simulated collider, or the first kinematic one
};

}  // namespace engine
