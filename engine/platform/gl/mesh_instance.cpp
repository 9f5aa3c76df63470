/*
 * Describes per-instance mesh data to OpenGL: one function switches the attributes on for the
 * bound vertex array, the other aims them at a run of instances in the bound buffer.
 */
#include "engine/platform/gl/mesh_instance.h"

#include "engine/platform/gl/gl_functions.h"

#include <cstdint>

namespace engine {
namespace {

// The attribute locations in order, with their float count and offset in MeshInstance.
struct InstanceColumn {
  GLint floats;
  std::size_t offset;
};
// An attribute holds at most four floats, so the 4x4 matrix takes four consecutive locations and
// the 3x3 matrix three.
constexpr InstanceColumn COLUMNS[MESH_INSTANCE_LOCATIONS] = {
    {4, offsetof(MeshInstance, model)},
    {4, offsetof(MeshInstance, model) + 4 * sizeof(float)},
    {4, offsetof(MeshInstance, model) + 8 * sizeof(float)},
    {4, offsetof(MeshInstance, model) + 12 * sizeof(float)},
    {3, offsetof(MeshInstance, normalMatrix)},
    {3, offsetof(MeshInstance, normalMatrix) + 3 * sizeof(float)},
    {3, offsetof(MeshInstance, normalMatrix) + 6 * sizeof(float)},
    {4, offsetof(MeshInstance, color)},
    {2, offsetof(MeshInstance, uvOffset)},
};

}  // namespace

void EnableMeshInstanceAttributes() {
  for (GLuint i = 0; i < MESH_INSTANCE_LOCATIONS; ++i) {
    glEnableVertexAttribArray(MESH_INSTANCE_LOCATION + i);
    // Divisor 1 steps the attribute once per instance; with the default 0 it would step per
    // vertex.
    glVertexAttribDivisor(MESH_INSTANCE_LOCATION + i, 1);
  }
}

// Needs the vertex array and the instance buffer bound to GL_ARRAY_BUFFER, since each pointer call
// records that buffer.
void PointAtMeshInstances(std::size_t first) {
  constexpr auto STRIDE = static_cast<GLsizei>(sizeof(MeshInstance));
  // OpenGL ES 3.0 draws have no base instance, so the start goes into the offsets: first = 2 skips
  // two whole instances.
  const std::size_t base = first * sizeof(MeshInstance);
  for (GLuint i = 0; i < MESH_INSTANCE_LOCATIONS; ++i) {
    glVertexAttribPointer(MESH_INSTANCE_LOCATION + i, COLUMNS[i].floats, GL_FLOAT, GL_FALSE, STRIDE,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(base + COLUMNS[i].offset)));
  }
}

}  // namespace engine
