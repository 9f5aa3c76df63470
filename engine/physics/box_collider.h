#pragma once

#include "engine/physics/collider.h"

namespace engine {

template <class T>
class TypeBuilder;

// A box of `size` (full edge lengths in the node's local space) around `center`.
class BoxCollider : public Collider {
 public:
  static void Describe(TypeBuilder<BoxCollider>& t);

  Vec3 size() const { return size_; }
  void SetSize(Vec3 size);

 protected:
  std::unique_ptr<btCollisionShape> CreateShape(Vec3 worldScale) const override;

 private:
  Vec3 size_{1, 1, 1};
};

}  // namespace engine
