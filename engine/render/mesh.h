#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"

namespace engine {

class AssetCache;
struct Mesh;

// A coarser stand-in for a mesh that covers few pixels: drawn instead of it while the mesh's
// bounding sphere is under `belowPixels` in radius on the screen. Same shape, size and
// texture layout, fewer triangles.
struct MeshDetail {
  float belowPixels = 0;
  std::shared_ptr<const Mesh> mesh;
};

// Triangles to draw: one normal and one texture coordinate per position. Triangles wind
// clockwise seen from outside (as the camera sees a front face), so Cross(b - a, c - a) points
// out of the surface. Texture coordinates have v upward.
struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;  // three per triangle
  // Coarser stand-ins, finest first (their thresholds falling); empty: always drawn as it is.
  std::vector<MeshDetail> coarser;

  int triangleCount() const { return static_cast<int>(indices.size() / 3); }

  // As an asset: a built-in primitive by name (see engine/render/mesh_primitives.h). Mesh
  // files are not read yet.
  static Result<std::shared_ptr<const Mesh>> LoadAsset(AssetCache& assets, std::string_view name);
};

}  // namespace engine
