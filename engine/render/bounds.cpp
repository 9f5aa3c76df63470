/*
 * Computes axis-aligned boxes, either from a mesh's points or by carrying an existing box through
 * a matrix without visiting its corners.
 */
#include "engine/render/bounds.h"

#include <algorithm>
#include <cmath>

namespace engine {

Bounds MeshBounds(const Mesh& mesh) {
  if (mesh.positions.empty()) return {};
  // Starting from a real point keeps the origin out of the box of an off-centre mesh.
  Bounds b{mesh.positions.front(), mesh.positions.front()};
  for (const Vec3& p : mesh.positions) {
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
  }
  return b;
}

Bounds TransformBounds(const Bounds& local, const Mat4& m) {
  // The centre moves with the matrix; the half size grows by the absolute rotation-scale part.
  const Vec3 center = m.TransformPoint(local.center());
  const Vec3 half = local.size() * 0.5f;
  Vec3 extent;
  float* out[3] = {&extent.x, &extent.y, &extent.z};
  // A unit box turned 45 degrees about y gets an x half size of 0.707 * 0.5 + 0.707 * 0.5, about
  // 0.707.
  for (int row = 0; row < 3; ++row) {
    *out[row] = std::fabs(m.At(row, 0)) * half.x + std::fabs(m.At(row, 1)) * half.y + std::fabs(m.At(row, 2)) * half.z;
  }
  return {center - extent, center + extent};
}

}  // namespace engine
