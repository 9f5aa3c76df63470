#include "engine/physics/box_collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_proxy.h"
#include "engine/type_registry.h"

namespace engine {

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Field<&BoxCollider::center_>("center").Field<&BoxCollider::size_>("size").Field<&BoxCollider::isTrigger_>("isTrigger");
}

void BoxCollider::SetSize(Vec3 size) {
  size_ = size;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(Vec3 worldScale) const {
  constexpr float SMALLEST = 1e-4f;
  Vec3 half{std::max(std::fabs(size_.x) * worldScale.x * 0.5f, SMALLEST),
            std::max(std::fabs(size_.y) * worldScale.y * 0.5f, SMALLEST),
            std::max(std::fabs(size_.z) * worldScale.z * 0.5f, SMALLEST)};
  auto shape = std::make_unique<btBoxShape>(detail::ToBullet(half));
  // Bullet rounds box edges by the margin (4 cm by default), which would make trigger
  // overlaps inexact near edges. A millimetre is enough: box pairs use an exact box-box test,
  // and spheres and capsules bring their own margin. The outer size stays as given.
  shape->setMargin(std::min(0.001f, 0.1f * std::min({half.x, half.y, half.z})));
  return shape;
}

}  // namespace engine
