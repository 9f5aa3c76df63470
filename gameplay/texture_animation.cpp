/*
 * Shifts the base map's offset every frame by speed times frame time, so the scrolling rate does
 * not depend on the frame rate.
 */
#include "gameplay/texture_animation.h"

#include "engine/render/material.h"
#include "engine/world.h"

void TextureAnimation::Describe(engine::TypeBuilder<TextureAnimation>& t) {
  t.Field<&TextureAnimation::_renderer>("_renderer").Field<&TextureAnimation::animationSpeed>("animationSpeed");
}

void TextureAnimation::OnCreate() {
  MoxBehaviour::OnCreate();
  // Fills only an empty reference, so a renderer named in the scene data wins.
  if (!_renderer) _renderer = engine::Ref<engine::MeshRenderer>(GetComponent<engine::MeshRenderer>());
}

void TextureAnimation::OnStart() { MoxBehaviour::OnStart(); }

void TextureAnimation::OnFrame() {
  engine::MeshRenderer* renderer = _renderer.get();
  if (renderer == nullptr) return;
  // The renderer's own copy, so other objects sharing the material do not scroll.
  engine::Material& material = renderer->material();
  engine::Vec2 offset = material.textureOffset(engine::Material::BASE_MAP);
  // Adds to the offset already there: speed 0.5 over a 0.02 s frame moves it by 0.01.
  material.SetTextureOffset(engine::Material::BASE_MAP, offset + animationSpeed * world().time().deltaTime());
}
