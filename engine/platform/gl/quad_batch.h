#pragma once

#include "engine/platform/gl/gl_functions.h"

#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/platform/gl/gl_program.h"

namespace engine {

// Coloured, textured quads gathered into few draw calls: blob shadows, particles, the UI.
// Quads under one texture go out together; a change of texture or transform draws what was
// gathered so far, so the order of quads on the screen is the order they were added.
class QuadBatch {
 public:
  QuadBatch() = default;
  ~QuadBatch();
  QuadBatch(const QuadBatch&) = delete;
  QuadBatch& operator=(const QuadBatch&) = delete;

  Result<void> Init();

  // Starts gathering quads drawn with `transform` (positions to clip space).
  void Begin(const Mat4& transform);
  // Quads from here on sample `texture`; a coverage texture tints only the alpha.
  void SetTexture(GLuint texture, bool coverage);
  // Corners counter-clockwise from the one at uvMin: (uvMin.x, uvMin.y), (uvMax.x, uvMin.y),
  // (uvMax.x, uvMax.y), (uvMin.x, uvMax.y).
  void Add(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvMin, Vec2 uvMax, Color color);
  // A screen rectangle at depth 0.
  void AddRect(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Color color) {
    Add({min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}, uvMin, uvMax, color);
  }
  // Draws what is gathered.
  void Flush();

  int drawCalls() const { return drawCalls_; }
  GLuint programId() const { return program_.id(); }
  void ResetCounters() { drawCalls_ = 0; }

 private:
  struct Vertex {
    float x, y, z, u, v, r, g, b, a;
  };
  // 16-bit indices reach this many quads per draw.
  static constexpr int MAX_QUADS = 16383;

  GlProgram program_;
  GLint transformUniform_ = -1;
  GLint coverageUniform_ = -1;
  GLuint vertexArray_ = 0;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  std::vector<Vertex> vertices_;
  GLuint texture_ = 0;
  bool coverage_ = false;
  int drawCalls_ = 0;
};

}  // namespace engine
