/*
 * Turns a mesh name into a newly built primitive on each call, or into an error listing the
 * accepted names.
 */
#include "engine/render/mesh.h"

#include "engine/render/mesh_primitives.h"

namespace engine {

Result<std::shared_ptr<const Mesh>> Mesh::LoadAsset(AssetCache&, std::string_view name) {
  std::shared_ptr<const Mesh> mesh = MakePrimitiveMesh(name);
  if (!mesh) {
    return Error{"mesh \"" + std::string(name) + "\": not a built-in mesh (accepted: " + PrimitiveMeshNames() +
                 "; mesh files are not read yet)"};
  }
  return mesh;
}

}  // namespace engine
