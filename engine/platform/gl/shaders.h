#pragma once

// GLSL ES 3.00, so the same sources run on OpenGL ES 3.0 and WebGL 2.
namespace engine::gl_shaders {

// Meshes lit by one directional light and a soft sky-and-ground ambient.
inline constexpr const char* LIT_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec2 uUvOffset;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vNormal = uNormalMatrix * aNormal;
  vUv = aUv + uUvOffset;
  gl_Position = uViewProjection * (uModel * vec4(aPosition, 1.0));
}
)";

// The lit fragment shader after its version line; built twice, with TEXTURED defined for
// surfaces with a texture and without it for plain colours, which then sample nothing (on a
// software renderer a texture fetch is the dearest part of a plain surface's pixel).
inline constexpr const char* LIT_FRAGMENT_BODY = R"(
precision highp float;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float direct = max(dot(n, uToLight), 0.0);
  // Surfaces facing up see more sky than those facing down.
  vec3 ambient = uAmbient * (0.8 + 0.2 * n.y);
#ifdef TEXTURED
  vec4 base = uColor * texture(uTexture, vUv);
#else
  vec4 base = uColor;
#endif
  fragColor = vec4(base.rgb * (ambient + uLightColor * direct), base.a);
}
)";
inline constexpr const char* LIT_FRAGMENT_TEXTURED_HEAD = "#version 300 es\n#define TEXTURED 1\n";
inline constexpr const char* LIT_FRAGMENT_PLAIN_HEAD = "#version 300 es\n";

// Coloured, textured quads: blob shadows, particles and the UI. A coverage texture (the font)
// tints the colour's alpha instead of its colour.
inline constexpr const char* QUAD_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* QUAD_FRAGMENT = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform float uCoverage;
out vec4 fragColor;
void main() {
  vec4 texel = texture(uTexture, vUv);
  fragColor = vColor * mix(texel, vec4(1.0, 1.0, 1.0, texel.r), uCoverage);
}
)";

}  // namespace engine::gl_shaders
