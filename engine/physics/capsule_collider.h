#pragma once

#include "engine/physics/collider.h"

namespace engine {

template <class T>
class TypeBuilder;

// A capsule around `center` along a local axis (`direction` 0 = x, 1 = y, 2 = z). `height`
// is the full length, caps included; a height below twice the radius gives a sphere.
class CapsuleCollider : public Collider {
 public:
  static void Describe(TypeBuilder<CapsuleCollider>& t);

  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  int direction() const { return direction_; }
  // Values other than 0, 1 and 2 are refused with an error and change nothing.
  void SetDirection(int direction);

 protected:
  std::unique_ptr<btCollisionShape> CreateShape(Vec3 worldScale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
