#include "engine/render/mesh_renderer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/asset_cache.h"
#include "engine/world.h"

namespace engine {
namespace {

std::uint32_t Bits(float value) {
  // Colours are compared by bit pattern, not by printed decimals, so nearby values keep separate
  // keys; 1.0 becomes 3f800000.
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Equal data gives an equal key; the texture by identity, since the material holds it and
// its address cannot be reused while the material lives.
std::string SharedMaterialKey(Color color, const Texture* texture, bool transparent) {
  char key[96];
  std::snprintf(key, sizeof key, "renderer %08x %08x %08x %08x %p %d", Bits(color.r), Bits(color.g), Bits(color.b),
                Bits(color.a), static_cast<const void*>(texture), transparent ? 1 : 0);
  return key;
}

}  // namespace

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field<&MeshRenderer::mesh_>("mesh")
      .Field<&MeshRenderer::color_>("color")
      .Field<&MeshRenderer::texture_>("texture")
      .Field<&MeshRenderer::transparent_>("transparent")
      .Field<&MeshRenderer::castShadow_>("castShadow");
}

void MeshRenderer::NoteAssetUses(AssetCache& assets) const {
  if (!texture_) return;
  // As the renderer sorts it: a colour that is not quite opaque blends too.
  const bool blends = transparent_ || color_.a < 0.999f;
  assets.NoteUses(texture_.get(), blends ? TEXTURE_ON_TRANSPARENT_SURFACE : TEXTURE_ON_SURFACE);
}

const Material& MeshRenderer::sharedMaterial() const {
  if (!shared_) {
    AssetCache& assets = world().assets();
    const std::string key = SharedMaterialKey(color_, texture_.get(), transparent_);
    if (Result<std::shared_ptr<const Material>> found = assets.Load<Material>(key)) {
      shared_ = std::move(found).value();
    } else {
      auto made = std::make_shared<Material>();
      made->SetColor(color_);
      made->SetTexture(texture_);
      made->SetTransparent(transparent_);
      shared_ = made;
      assets.Add<Material>(key, shared_);
    }
  }
  return *shared_;
}

Material& MeshRenderer::material() {
  if (!own_) own_ = std::make_unique<Material>(sharedMaterial());
  return *own_;
}

}  // namespace engine
