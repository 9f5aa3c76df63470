#pragma once

#include <cstddef>

namespace engine {

// One drawn copy of a mesh as the lit shader reads it: per-instance attributes from location
// MESH_INSTANCE_LOCATION on, after the mesh's own position, normal and uv (0 to 2).
struct MeshInstance {
  float model[16];        // column-major
  float normalMatrix[9];  // column-major
  float color[4];
  float uvOffset[2];
};

inline constexpr unsigned MESH_INSTANCE_LOCATION = 3;
inline constexpr unsigned MESH_INSTANCE_LOCATIONS = 9;

// Turns the instance attributes on in the bound vertex array, one step per instance.
void EnableMeshInstanceAttributes();
// Points the bound vertex array's instance attributes at the instances from `first` on in the
// buffer bound to GL_ARRAY_BUFFER (GLES 3.0 has no base instance, so a batch moves the pointers).
void PointAtMeshInstances(std::size_t first);

}  // namespace engine
