#pragma once

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/render/mesh_renderer.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Scrolls the base texture of its renderer's own material at a constant speed.
class TextureAnimation : public MoxBehaviour {
 public:
  // Scene data; when empty, the renderer on this object is taken at creation.
  engine::Ref<engine::MeshRenderer> _renderer;
  // Texture offset added per second, in texture coordinates (u, v).
  engine::Vec2 animationSpeed;

  static void Describe(engine::TypeBuilder<TextureAnimation>& t);

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
};
