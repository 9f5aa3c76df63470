/*
 * Gathers quads in CPU memory, four vertices apiece, and draws them in one indexed call once the
 * state they share has to change. Init must succeed first: it builds the program, a fixed index
 * buffer and the vertex layout. Begin and SetTexture flush pending quads before changing state,
 * and Add flushes when the batch is full. The last quads wait until the caller runs Flush.
 */
#include "engine/platform/gl/quad_batch.h"

#include <cstddef>
#include <cstdint>

#include "engine/platform/gl/shaders.h"

namespace engine {

QuadBatch::~QuadBatch() {
  if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
  if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
  if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
}

Result<void> QuadBatch::Init() {
  if (Result<void> built = program_.Build("quads", gl_shaders::QUAD_VERTEX, gl_shaders::QUAD_FRAGMENT); !built) {
    return built;
  }
  // glUniform1i writes to the program in use, so this comes first; sampler unit 0 matches
  // GL_TEXTURE0 in Flush.
  program_.Use();
  transformUniform_ = program_.Uniform("uTransform");
  coverageUniform_ = program_.Uniform("uCoverage");
  glUniform1i(program_.Uniform("uTexture"), 0);

  std::vector<std::uint16_t> indices;
  indices.reserve(static_cast<std::size_t>(MAX_QUADS) * 6);
  // The last quad, 16382, covers vertices 65528 to 65531, so its indices still fit 16 bits. Quad 1
  // gives 4, 5, 6 and 4, 6, 7.
  for (int q = 0; q < MAX_QUADS; ++q) {
    const auto base = static_cast<std::uint16_t>(q * 4);
    indices.insert(indices.end(), {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                   base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
  }
  vertices_.reserve(static_cast<std::size_t>(MAX_QUADS) * 4);

  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  // The vertex array records this binding, so Flush gets the indices by binding the array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  constexpr auto STRIDE = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, STRIDE, reinterpret_cast<const void*>(offsetof(Vertex, r)));
  glBindVertexArray(0);
  return {};
}

void QuadBatch::Begin(const Mat4& transform) {
  // Pending quads belong to the old transform, so they are drawn before the uniform is
  // overwritten.
  Flush();
  program_.Use();
  glUniformMatrix4fv(transformUniform_, 1, GL_FALSE, transform.m);
}

void QuadBatch::SetTexture(GLuint texture, bool coverage) {
  if (texture == texture_ && coverage == coverage_) return;
  // Flush reads texture_ and coverage_, so it must run before both are replaced.
  Flush();
  texture_ = texture;
  coverage_ = coverage;
}

void QuadBatch::Add(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvMin, Vec2 uvMax, Color k) {
  // Checked before the four pushes, so a quad is never split between draws.
  if (vertices_.size() >= static_cast<std::size_t>(MAX_QUADS) * 4) Flush();
  vertices_.push_back({a.x, a.y, a.z, uvMin.x, uvMin.y, k.r, k.g, k.b, k.a});
  vertices_.push_back({b.x, b.y, b.z, uvMax.x, uvMin.y, k.r, k.g, k.b, k.a});
  vertices_.push_back({c.x, c.y, c.z, uvMax.x, uvMax.y, k.r, k.g, k.b, k.a});
  vertices_.push_back({d.x, d.y, d.z, uvMin.x, uvMax.y, k.r, k.g, k.b, k.a});
}

void QuadBatch::Flush() {
  if (vertices_.empty()) return;
  program_.Use();
  glUniform1f(coverageUniform_, coverage_ ? 1.0f : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // New storage each draw: the driver may still be reading the previous quads.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  // Two quads are 8 vertices: 8 / 4 * 6 = 12 indices.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices_.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
  glBindVertexArray(0);
  ++drawCalls_;
  vertices_.clear();
}

}  // namespace engine
