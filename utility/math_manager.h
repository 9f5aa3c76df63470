#pragma once

#include <span>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {
class Node;
class Object;
class RigidBody;
}  // namespace engine

namespace com::bramblewick::utility {

// Stateless geometry, ballistics and pointer functions. Every call reads the pointer, the
// camera, the physics settings and the nodes afresh.
class MathManager : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<MathManager>&) {}

  // Mean of the nodes' world positions.
  engine::Vec3 CenterOfTransform(std::span<engine::Node* const> _transform) const;
  // Mean of the vectors; (0, 0, 0) for none.
  engine::Vec3 CenterOfVectors(std::span<const engine::Vec3> vectors) const;

  // Where a body launched from `pos` with `velocity` will be after each of `steps` physics
  // sub-steps; the start position is not among them.
  std::vector<engine::Vec3> GetParabolaPoints(const engine::RigidBody& rigidbody, engine::Vec3 pos,
                                              engine::Vec3 velocity, int steps) const;
  // Launch velocity that carries a projectile from start to end when launched `angle` degrees
  // above the horizontal (strictly between 0 and 90).
  engine::Vec3 GetVelocityForThisPoint(engine::Vec3 startPosition, engine::Vec3 endPosition,
                                       float angle) const;
  // The force that, applied during one physics step, gives a body of `mass` that velocity.
  engine::Vec3 GetForceForThisPoint(engine::Vec3 startPosition, engine::Vec3 endPosition,
                                    float angle, float mass) const;

  // Normalised samples of a square and a cube (so not uniform over the circle or sphere).
  static engine::Vec2 GetRandomDirection2D();
  static engine::Vec3 GetRandomDirection3D();

  // Unit vector from `fromPosition` towards the pointer's point on the ground plane.
  engine::Vec3 GetDirectionToPosition(engine::Vec3 fromPosition) const;
  // The pointer on the ground plane y = 0; (0, 0, 0) when the camera ray does not meet it.
  engine::Vec3 GetWorldTouchPosition() const;
  // The pointer on the colliders of `go`'s layer; `go`'s position on a miss.
  engine::Vec3 GetWorldTouchPosition(const engine::Object& go) const;

  // 0..360 onto (-180, 180]; negative angles are only reduced by the remainder.
  float WrapAngle(float angle) const;
  // Negative angles onto (0, 360]; others unchanged.
  float UnwrapAngle(float angle) const;

  bool IsPointerOverUI() const;
};

}  // namespace com::bramblewick::utility
