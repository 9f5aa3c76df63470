#pragma once

#include "engine/physics/collider.h"

namespace engine {

template <class T>
class TypeBuilder;

// A sphere around `center`; the radius grows with the largest axis of the node's scale.
class SphereCollider : public Collider {
 public:
  static void Describe(TypeBuilder<SphereCollider>& t);

  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  std::unique_ptr<btCollisionShape> CreateShape(Vec3 worldScale) const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
