#pragma once

#include "engine/platform/gl/gl_functions.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/render/bounds.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace engine {

// A mesh's vertex and index buffers on the GPU.
struct GpuMesh {
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLsizei indexCount = 0;
  Bounds bounds;
};

// Uploads meshes and textures on first use and keeps them while the engine holds them. Keys
// are the engine objects themselves; each entry keeps its object alive, so an address is
// never reused while it is in the cache, and Collect drops what nobody else holds any more.
class GlResources {
 public:
  GlResources() = default;
  ~GlResources();
  GlResources(const GlResources&) = delete;
  GlResources& operator=(const GlResources&) = delete;

  const GpuMesh& MeshFor(const std::shared_ptr<const Mesh>& mesh);
  // Rows are uploaded bottom first, so texture coordinates have v upward as meshes and
  // sprites do. Textures repeat and are mipmapped.
  GLuint TextureFor(const std::shared_ptr<const Texture>& texture);
  // Single-channel coverage (a font): sampled as red.
  static GLuint UploadCoverage(int width, int height, const std::uint8_t* rowsTopFirst);
  static GLuint UploadRgba(int width, int height, const std::uint8_t* rowsTopFirst, bool repeat);

  bool Holds(const Mesh& mesh) const { return meshes_.contains(&mesh); }
  bool Holds(const Texture& texture) const { return textures_.contains(&texture); }

  // Frees what only this cache still holds.
  void Collect();

 private:
  struct MeshEntry {
    std::shared_ptr<const Mesh> keep;
    GpuMesh gpu;
  };
  struct TextureEntry {
    std::shared_ptr<const Texture> keep;
    GLuint id = 0;
  };
  static void Release(GpuMesh& mesh);

  std::unordered_map<const Mesh*, MeshEntry> meshes_;
  std::unordered_map<const Texture*, TextureEntry> textures_;
};

}  // namespace engine
