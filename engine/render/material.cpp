/*
 * Keeps texture offsets in a short list searched by property name, and answers any attempt to load
 * a material by name with an error.
 */
#include "engine/render/material.h"

namespace engine {

Vec2 Material::textureOffset(std::string_view property) const {
  for (const NamedOffset& entry : offsets_) {
    if (entry.property == property) return entry.offset;
  }
  return {};
}

// Overwrites an existing entry in place, so a property has at most one and textureOffset can stop
// at its first match.
void Material::SetTextureOffset(std::string_view property, Vec2 offset) {
  for (NamedOffset& entry : offsets_) {
    if (entry.property == property) {
      entry.offset = offset;
      return;
    }
  }
  offsets_.push_back({std::string(property), offset});
}

Result<std::shared_ptr<const Material>> Material::LoadAsset(AssetCache&, std::string_view name) {
  return Error{"material \"" + std::string(name) +
               "\": materials are made from a renderer's colour, texture and transparency, not loaded by name"};
}

}  // namespace engine
