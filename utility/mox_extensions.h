#pragma once

#include <cstdint>
#include <span>

#include "engine/math.h"

namespace engine {
class Node;
}

// Static helpers on nodes and vectors; the first argument is what each works on.
class MoxExtensions {
 public:
  MoxExtensions() = delete;

  // The ground (layer GROUND_LAYER only) under `t`, probed from 500 units above it; `t`'s own
  // position when nothing is hit.
  static engine::Vec3 GetGroundHitPoint(const engine::Node& t);

  static float DistanceFrom(const engine::Node& _transform, const engine::Node& comparingTransform);
  static float DistanceFrom(engine::Vec3 selfPosition, engine::Vec3 comparingPosition);

  // Componentwise addition.
  static engine::Vec3 ModifyThisVector(engine::Vec3 value, float x, float y, float z);
  static engine::Vec3 ModifyThisVector(engine::Vec3 value, engine::Vec3 vector);

  // The element of `list` nearest to `t` (the earliest of equals); null for an empty list.
  static engine::Node* GetClosestTransform(const engine::Node& t, std::span<engine::Node* const> list);
};
