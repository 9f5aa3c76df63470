#pragma once

#include "engine/math.h"
#include "engine/render/mesh.h"

namespace engine {

// An axis-aligned box in world or mesh space.
struct Bounds {
  Vec3 min;
  Vec3 max;

  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
};

// The box around a mesh's positions; a zero box at the origin for an empty mesh.
Bounds MeshBounds(const Mesh& mesh);
// The world box around a transformed box (it may be larger than the tightest one).
Bounds TransformBounds(const Bounds& local, const Mat4& transform);

}  // namespace engine
