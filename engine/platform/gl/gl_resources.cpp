/*
 * Turns engine meshes and textures into GL objects once and hands back the cached result on later
 * calls. MeshFor and TextureFor look an object up by its address, upload it on a miss and store a
 * shared pointer beside the GL names; Collect frees the entries whose pointer is the last one
 * left. The static upload functions do the pixel work without touching the cache, so whoever calls
 * them owns the texture returned. Uploads, deletions and the destructor issue GL calls, so the
 * context must be current for them.
 */
#include "engine/platform/gl/gl_resources.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/platform/gl/mesh_instance.h"

namespace engine {
namespace {

// Rows bottom first, as GL expects them for v upward.
std::vector<std::uint8_t> BottomRowFirst(const std::uint8_t* rowsTopFirst, int height, std::size_t rowBytes) {
  std::vector<std::uint8_t> flipped(rowBytes * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = rowsTopFirst + static_cast<std::size_t>(row) * rowBytes;
    // With a height of 3, source row 0 lands at row 2, row 1 stays and row 2 lands at row 0.
    std::copy(from, from + rowBytes, flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - row) * rowBytes));
  }
  return flipped;
}

// Interleaved layout of the vertex buffer: eight floats, so a stride of 32 bytes, with the normal
// at byte 12 and the uv at byte 24.
struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

}  // namespace

GlResources::~GlResources() {
  for (auto& [key, entry] : meshes_) Release(entry.gpu);
  for (auto& [key, entry] : textures_) glDeleteTextures(1, &entry.id);
}

// Resetting to zeros makes a second call harmless, since GL ignores the name 0 when deleting.
void GlResources::Release(GpuMesh& mesh) {
  glDeleteVertexArrays(1, &mesh.vertexArray);
  glDeleteBuffers(1, &mesh.vertexBuffer);
  glDeleteBuffers(1, &mesh.indexBuffer);
  mesh = {};
}

// The mesh must not be null. A hit returns the first upload, so later edits to the same Mesh
// object do not reach the GPU. The reference survives further insertions, as unordered_map never
// moves its elements, but not a Collect that drops the entry.
const GpuMesh& GlResources::MeshFor(const std::shared_ptr<const Mesh>& mesh) {
  auto found = meshes_.find(mesh.get());
  if (found != meshes_.end()) return found->second.gpu;

  std::vector<MeshVertex> vertices(mesh->positions.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 p = mesh->positions[i];
    // Normals and uvs may be shorter than the positions: the rest get an up normal and a zero uv.
    const Vec3 n = i < mesh->normals.size() ? mesh->normals[i] : Vec3::Up();
    const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2{};
    vertices[i] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}};
  }
  // Indices past the vertices would read outside the buffer; such triangles are dropped.
  std::vector<std::uint32_t> indices;
  indices.reserve(mesh->indices.size());
  // Leftover indices that do not fill a triangle are ignored: 7 indices give the triangles at 0
  // and 3. Testing t + 2 also avoids an unsigned wrap when the list is empty.
  for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
    const std::uint32_t a = mesh->indices[t], b = mesh->indices[t + 1], c = mesh->indices[t + 2];
    if (a < vertices.size() && b < vertices.size() && c < vertices.size()) indices.insert(indices.end(), {a, b, c});
  }

  GpuMesh gpu;
  gpu.bounds = MeshBounds(*mesh);
  gpu.indexCount = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &gpu.vertexArray);
  // Bound before the index buffer, because the vertex array records that binding along with the
  // attribute pointers.
  glBindVertexArray(gpu.vertexArray);
  glGenBuffers(1, &gpu.vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &gpu.indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  constexpr auto STRIDE = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  // Only switched on here; PointAtMeshInstances must give them a buffer before this vertex array
  // is drawn.
  EnableMeshInstanceAttributes();
  glBindVertexArray(0);

  return meshes_.emplace(mesh.get(), MeshEntry{mesh, gpu}).first->second.gpu;
}

GLuint GlResources::UploadRgba(int width, int height, const std::uint8_t* rowsTopFirst, bool repeat) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<std::uint8_t> pixels = BottomRowFirst(rowsTopFirst, height, static_cast<std::size_t>(width) * 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Has to follow the upload of level 0, which it reads; the mipmapped minifying filter needs the
  // full chain.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return id;
}

GLuint GlResources::UploadCoverage(int width, int height, const std::uint8_t* rowsTopFirst) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are tightly packed single bytes. Under GL's default alignment of 4, a row 5 wide would be
  // read as 8 bytes, skewing the image and running past the data.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<std::uint8_t> pixels = BottomRowFirst(rowsTopFirst, height, static_cast<std::size_t>(width));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

GLuint GlResources::TextureFor(const std::shared_ptr<const Texture>& texture) {
  auto found = textures_.find(texture.get());
  if (found != textures_.end()) return found->second.id;
  GLuint id = 0;
  // Widened before multiplying so large sizes do not overflow int. A negative size gives a
  // meaningless product here, but the sign tests below reject it first.
  const auto expected = static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4;
  if (texture->width > 0 && texture->height > 0 && texture->rgba.size() >= expected) {
    id = UploadRgba(texture->width, texture->height, texture->rgba.data(), true);
  } else {
    // Malformed pixels draw white rather than reading past the data.
    static constexpr std::uint8_t WHITE[4] = {255, 255, 255, 255};
    id = UploadRgba(1, 1, WHITE, true);
  }
  textures_.emplace(texture.get(), TextureEntry{texture, id});
  return id;
}

// A use count of 1 means the entry's own pointer is the last, so no one outside can ask for that
// object again. Erasing returns the next iterator, which is why the loops advance only when they
// keep an entry.
void GlResources::Collect() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.keep.use_count() > 1) {
      ++it;
      continue;
    }
    Release(it->second.gpu);
    it = meshes_.erase(it);
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.keep.use_count() > 1) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &it->second.id);
    it = textures_.erase(it);
  }
}

}  // namespace engine
