#pragma once

#include "engine/platform/gl/gl_functions.h"

// The GL state of each pass of a frame. The frame and the renderer's warm-up both set their
// state through these, so that the warm-up draws with exactly the states the frame uses (a
// driver readies its work for each combination of program and state on the first draw).
namespace engine::draw_passes {

// Opaque surfaces: depth tested and written, back faces culled, no blending.
inline void Opaque() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Everything after the opaque surfaces blends; depth is tested but no longer written.
inline void Blended() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
}

// Blob shadows, after Blended: flat on the ground, pulled towards the eye so they win over it.
inline void BeginShadows() {
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
}
inline void EndShadows() { glDisable(GL_POLYGON_OFFSET_FILL); }

// Transparent surfaces, after Blended.
inline void Transparent() { glEnable(GL_CULL_FACE); }

// Particles, after Blended: both sides, covering what is behind them or adding to it.
inline void Particles(bool additive) {
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

// The UI on top of everything, in its order.
inline void Ui() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace engine::draw_passes
